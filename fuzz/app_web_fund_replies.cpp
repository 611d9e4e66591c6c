// Server replies of any bytes through the fund page: its reading of its application ("CondominiumAssetsApply"),
// the batch it assigns or why not, the person confirming the amount, the payment ("CondominiumAssets") as the
// charge's course reads it, and the page's enquiry about the batch. An input that is an application's reply
// answers every request; any other input answers the payment and the enquiry after an application that
// assigned a batch.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/web/FundManager.h"
#include "app/web/WebClasses.h"
#include "fuzz/app_fuzz_screens.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeTransport.h"

namespace {

constexpr const char* kApplied =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoPay application=\"CondominiumAssetsApply.Rsp\"><respCode>0000"
    "</respCode><respDesc>申请成功</respDesc><assetsbatchno>ZC00000001</assetsbatchno></VoPay>";

fuzz_screens::Harness& harness() {
    static fuzz_screens::Harness h("app_web_fund_replies_fuzz", registerWebClasses);
    return h;
}

void payFund(bool applied) {
    // Each input starts with no payment of the user kept: an earlier input's batch of unknown outcome would
    // hold every later payment.
    fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
    harness().show<FundManager>("FundManager", [applied](FundManager& page) {
        if (applied) harness().transport->replyTo("CondominiumAssetsApply", net::FakeTransport::Reply::ok(kApplied));
        page.subFqgg(fnd::Value{{"title", "共管资产"},
                                {"amount", "12.50"},
                                {"auditors", "13900139000,13700137000"},
                                {"mobileNoPRO", "13900139000"}});
        harness().settle();
        // The person asks how the batch stands (the page's enquiry while its outcome is not known).
        page.enquireBatchState();
    });
    fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
}

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness().confirm = true;  // the amount is confirmed: the batch is paid
    harness().play(data, size,
                   {{{"CondominiumAssetsApply"}, [] { payFund(false); }},
                    {{"CondominiumAssets", "EnquiryOrder"}, [] { payFund(true); }}});
    return 0;
}
