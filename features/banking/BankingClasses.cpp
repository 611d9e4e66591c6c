#include "features/banking/BankingClasses.h"

#include "features/banking/account/BankPickers.h"

void registerBankingClasses() {
    // The bank and place pickers.
    BankSelectViewController::registerClass();
    ProvinceSelectViewController::registerClass();
    CitySelectViewController::registerClass();
    BankBranchSelectViewController::registerClass();
    WDCityViewController::registerClass();
}
