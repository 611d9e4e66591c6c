#include "reader/manager/ReaderManagerClasses.h"

#include "reader/manager/BTScanViewController.h"
#include "reader/manager/SelectPOSViewController.h"

void registerReaderManagerClasses() {
    SelectPOSViewController::registerClass();
    BTScanViewController::registerClass();
}
