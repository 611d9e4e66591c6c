// Arbitrary text as the order object a partner page hands over (the page's JSON text, or the decoded
// object) through each shop's rules: an order form or a refusal, and the answers that go back to the page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/web/WebBridgeMessage.h"
#include "features/life/WebViewController/PageOrder.h"
#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fnd::Value asText(text);
    const fnd::Value parsed = fnd::Json::read(text).value_or(fnd::Value());
    for (const pageorder::Shop* shop : {&pageorder::kMovieShop, &pageorder::kEShop, &pageorder::kLotteryShop}) {
        for (const fnd::Value* order : {&asText, &parsed}) {
            const auto form = pageorder::orderForm(*order, *shop, "13800138000", pageorder::kDefaultMaxFen);
            if (form && (form->amount <= 0 || form->amount > pageorder::kDefaultMaxFen ||
                         form->orderDesc.size() > pageorder::kMaxOrderIdLength)) {
                __builtin_trap();  // an order outside the rules was let through
            }
            const fnd::Value id = order->isDictionary() ? (*order)["orderid"] : fnd::Value();
            (void)WebBridgeMessage::answerScript(
                "makeOrderBack('%@');", pageorder::payAnswer(form.has_value(), pageorder::orderIdOf(id).value_or("")));
        }
        (void)pageorder::amountOf(parsed, shop->unit);
    }
    return 0;
}
