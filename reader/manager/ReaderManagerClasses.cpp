/*
 * Groups the module's start-up calls in three free functions, one for the screens and two for the
 * adapters, so a caller can enter each group without knowing the single classes.
 */
#include "reader/manager/ReaderManagerClasses.h"

#include "reader/manager/AudioCorva.h"
#include "reader/manager/AudioRinyo.h"
#include "reader/manager/AudioZENTA.h"
#include "reader/manager/AudioZENTAIC.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/BTV50.h"
#include "reader/manager/BTZENTA.h"
#include "reader/manager/BTZF.h"
#include "reader/manager/BTScanViewController.h"
#include "reader/manager/SelectPOSViewController.h"

void registerReaderManagerClasses() {
    SelectPOSViewController::registerClass();
    BTScanViewController::registerClass();
}

void installAudioReaderAdapters() {
    AudioCorva::install();
    AudioRinyo::install();
    AudioZENTA::install();
    AudioZENTAIC::install();
}

void installBluetoothReaderAdapters() {
    BTDFB::install();
    BTZF::install();
    BTV50::install();
    BTZENTA::install();
}
