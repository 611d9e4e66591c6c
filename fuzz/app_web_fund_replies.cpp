// Server replies of any bytes through the fund page's reading of its application ("CondominiumAssetsApply"):
// the batch it assigns, or why not. The amount the person is then asked to confirm is declined, so no
// payment follows.
#include <cstddef>
#include <cstdint>

#include "app/web/FundManager.h"
#include "app/web/WebClasses.h"
#include "fuzz/app_fuzz_screens.h"

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_screens::Harness harness("app_web_fund_replies_fuzz", registerWebClasses);
    harness.play(data, size, {{{"CondominiumAssetsApply"}, [] {
                                   harness.show<FundManager>("FundManager", [](FundManager& page) {
                                       page.subFqgg(fnd::Value{{"title", "共管资产"},
                                                               {"amount", "12.50"},
                                                               {"auditors", "13900139000,13700137000"},
                                                               {"mobileNoPRO", "13900139000"}});
                                   });
                               }}});
    return 0;
}
