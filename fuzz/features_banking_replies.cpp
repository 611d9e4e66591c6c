// Server replies of any bytes through the banking screens' own reply handlers: the bound card lists of
// withdrawal, transfer and credit cards and the settlement account, the balance and cash details of a
// withdrawal, and the bank and branch pickers.
#include <cstddef>
#include <cstdint>

#include "features/banking/BankingClasses.h"
#include "features/banking/account/BankPickers.h"
#include "fuzz/app_fuzz_screens.h"

namespace {

fuzz_screens::Harness& harness() {
    static fuzz_screens::Harness h("features_banking_replies_fuzz", registerBankingClasses);
    return h;
}

std::function<void()> screen(const char* className) {
    return [className] { harness().show(className); };
}

void branches() {
    harness().show<BankBranchSelectViewController>("BankBranchSelectViewController",
                                                   [](BankBranchSelectViewController& picker) {
                                                       picker.bankId = "0102";
                                                       picker.provinceId = "11";
                                                       picker.cityId = "1000";
                                                       picker.requestBankList("", 0);
                                                       picker.requestBankList("朝阳", 10);
                                                   });
}

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness().play(data, size,
                   {{{"GetBankCardList2"}, screen("WithdrawCardTableViewController")},
                    {{"GetBankCardList2"}, screen("TransferCardTableViewController")},
                    {{"GetBankCardList2"}, screen("CreditCardTableViewController")},
                    {{"GetBankCardList2"}, screen("CreditCardListViewController")},
                    {{"GetBankCardList2"}, screen("BankCardInfoViewController")},
                    {{"DravikAcctEnquiry"}, screen("WithdrawViewController")},
                    {{"QueryUserCash"}, screen("WithdrawUserInfoViewController")},
                    {{"GetBankHeadQuarter"}, screen("BankSelectViewController")},
                    {{"GetBankBranch"}, branches}});
    return 0;
}
