#pragma once
// The one list of module registrations: every module's screens by class and layout name, and the reader
// adapters, before anything opens one. The entry point and the console's demo sessions both call it, so a
// module added here is reachable from the shell and from the demo tests alike.
#include "accounts/AccountsClasses.h"
#include "app/AppClasses.h"
#include "app/web/WebClasses.h"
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
}
