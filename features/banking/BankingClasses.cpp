#include "features/banking/BankingClasses.h"

#include "features/banking/account/BankPickers.h"
#include "features/banking/balance/BankBalanceViewController.h"
#include "features/banking/account/CreditCardCell.h"
#include "features/banking/account/SettlementAccount.h"
#include "features/banking/withdraw/WithdrawCardAddViewController.h"
#include "features/banking/withdraw/WithdrawCardTableViewController.h"
#include "features/banking/prepaid/CardAddViewController.h"
#include "features/banking/prepaid/CardBalanceViewController.h"
#include "features/banking/prepaid/CardManagerViewController.h"
#include "features/banking/prepaid/YFCardCell.h"
#include "features/banking/cardhelper/CardHelperViewController.h"
#include "features/banking/cardhelper/SendMessageViewController.h"

void registerBankingClasses() {
    // The bank and place pickers.
    BankSelectViewController::registerClass();
    ProvinceSelectViewController::registerClass();
    CitySelectViewController::registerClass();
    BankBranchSelectViewController::registerClass();
    WDCityViewController::registerClass();
    // The card rows and the settlement account.
    CreditCardCell::registerClass();
    JXCardCell::registerClass();
    BankCardInfoViewController::registerClass();
    BankCardAddViewController::registerClass();
    BankCardUpdateViewController::registerClass();
    // Withdrawals.
    WithdrawCardTableViewController::registerClass();
    WithdrawCardAddViewController::registerClass();
    // The balance enquiry.
    BankBalanceViewController::registerClass();
    // Prepaid cards.
    YFCardCell::registerClass();
    CardManagerViewController::registerClass();
    CardBalanceViewController::registerClass();
    CardAddViewController::registerClass();
    // The credit-card assistant.
    CardHelperViewController::registerClass();
    SendMessageViewController::registerClass();
}
