#pragma once
// The one list of module registrations: every module's screens by class and layout name, and the reader
// adapters, before anything opens one. The entry point, the console's demo sessions and the feature screens'
// test world (features/tests/FeatureWorld.h) call it, so a module added here is reachable from the shell
// and from those tests alike.
#include "accounts/AccountsClasses.h"
#include "app/AppClasses.h"
#include "app/web/WebClasses.h"
#include "features/banking/BankingClasses.h"
#include "features/life/LifeClasses.h"
#include "features/mall/MallClasses.h"
#include "features/personal/PersonalClasses.h"
#include "features/travel/TravelClasses.h"
#include "payment/PaymentClasses.h"
#include "reader/manager/ReaderManagerClasses.h"

inline void registerAllModules() {
    registerAppClasses();
    registerPaymentClasses();
    registerAccountsClasses();
    registerReaderManagerClasses();
    installAudioReaderAdapters();
    installBluetoothReaderAdapters();
    registerWebClasses();
    registerBankingClasses();
    registerLifeClasses();
    registerTravelClasses();
    registerMallClasses();
    registerPersonalClasses();
}
