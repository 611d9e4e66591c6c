/*
 * Registers the controllers and cells of the banking features by calling the static registerClass
 * of each. For the pickers that call stores a factory in fnd::Registry and a layout in
 * ui::LayoutRegistry, both under the class name. The calls are grouped by feature, and a new class
 * needs its header above and its call in the matching group.
 */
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
#include "features/banking/creditcard/CreditCardAddViewController.h"
#include "features/banking/creditcard/CreditCardLists.h"
#include "features/banking/creditcard/CreditcardPaymentViewController.h"
#include "features/banking/fund/FictitiousFundViewController.h"
#include "features/banking/fund/FundCollectionViewController.h"
#include "features/banking/topup/PhoneViewController.h"
#include "features/banking/withdraw/WithdrawNextViewController.h"
#include "features/banking/withdraw/WithdrawUserInfoViewController.h"
#include "features/banking/withdraw/WithdrawViewController.h"
#include "features/banking/prepaid/CardAddViewController.h"
#include "features/banking/prepaid/CardBalanceViewController.h"
#include "features/banking/prepaid/CardManagerViewController.h"
#include "features/banking/prepaid/YFCardCell.h"
#include "features/banking/cardhelper/CardHelperViewController.h"
#include "features/banking/cardhelper/SendMessageViewController.h"

// Call this before anything asks for one of these classes by name, since a registry cannot find
// what has not been added yet. The direct calls also refer to every class by symbol, so a linker
// cannot leave out its object file when the code sits in a static library.
void registerBankingClasses() {
    // The bank and place pickers.
    BankSelectViewController::registerClass();
    ProvinceSelectViewController::registerClass();
    CitySelectViewController::registerClass();
    // The branch picker needs a province, a city and a bank, which the three pickers above supply
    // to their delegates.
    BankBranchSelectViewController::registerClass();
    // One class shows either provinces or cities, depending on its type field, so a single
    // registration covers both uses.
    WDCityViewController::registerClass();
    // The card rows and the settlement account.
    CreditCardCell::registerClass();
    // Some classes here have no header of their own name. They are declared together with others,
    // as the pickers are in BankPickers.h.
    JXCardCell::registerClass();
    BankCardInfoViewController::registerClass();
    BankCardAddViewController::registerClass();
    BankCardUpdateViewController::registerClass();
    // Withdrawals.
    WithdrawCardTableViewController::registerClass();
    WithdrawCardAddViewController::registerClass();
    WithdrawViewController::registerClass();
    WithdrawNextViewController::registerClass();
    WithdrawUserInfoViewController::registerClass();
    // The balance enquiry.
    BankBalanceViewController::registerClass();
    // Credit-card repayment.
    CreditCardTableViewController::registerClass();
    CreditCardListViewController::registerClass();
    CreditCardAddViewController::registerClass();
    CreditcardPaymentViewController::registerClass();
    // Phone top-up, fund collection and the virtual-currency page.
    PhoneViewController::registerClass();
    FundCollectionViewController::registerClass();
    FictitiousFundViewController::registerClass();
    // Transfers.
    TransferCardTableViewController::registerClass();
    TransferCardAddViewController::registerClass();
    TransferViewController::registerClass();
    // Prepaid cards.
    YFCardCell::registerClass();
    CardManagerViewController::registerClass();
    CardBalanceViewController::registerClass();
    CardAddViewController::registerClass();
    // The credit-card assistant.
    CardHelperViewController::registerClass();
    SendMessageViewController::registerClass();
}
