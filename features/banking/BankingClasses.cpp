#include "features/banking/BankingClasses.h"

#include "features/banking/account/BankPickers.h"
#include "features/banking/balance/BankBalanceViewController.h"
#include "features/banking/account/CreditCardCell.h"
#include "features/banking/account/SettlementAccount.h"
#include "features/banking/transfer/TransferCardAddViewController.h"
#include "features/banking/transfer/TransferCardTableViewController.h"
#include "features/banking/transfer/TransferViewController.h"
#include "features/banking/withdraw/WithdrawCardAddViewController.h"
#include "features/banking/withdraw/WithdrawCardTableViewController.h"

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
    // Transfers.
    TransferCardTableViewController::registerClass();
    TransferCardAddViewController::registerClass();
    TransferViewController::registerClass();
}
