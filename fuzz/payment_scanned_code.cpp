// Arbitrary scanned text through the step that turns it into a pay URL or leaves it as an order number: a
// pay URL is on the application's own scheme, an order-pay address keeps no "https://", and a
// "partner#order#fen" text gives exactly the five query keys in their order, whatever the pieces hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "payment/NumberPayViewController.h"
#include "platform/foundation/Text.h"

namespace {

constexpr std::string_view kScheme = "varnelsdk";
constexpr std::string_view kHost = "order.varnel.example";

bool fiveKeysInOrder(const std::string& url) {
    const std::string prefix = std::string(kScheme) + "://" + std::string(kHost) + "/pay?";
    if (!url.starts_with(prefix)) return false;
    const auto pairs = fnd::text::split(std::string_view(url).substr(prefix.size()), "&");
    static const char* const kKeys[] = {"partner_id", "product_id", "out_trade_no", "phone", "total_fee"};
    if (pairs.size() != 5) return false;
    for (size_t i = 0; i < 5; ++i) {
        const auto eq = pairs[i].find('=');
        if (eq == std::string::npos || pairs[i].substr(0, eq) != kKeys[i]) return false;
        if (pairs[i].find_first_of("=&#?", eq + 1) != std::string::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = NumberPayViewController::payURLForScannedText(text, kScheme, kHost, "13800138000");
    if (!url) return 0;
    if (!url->starts_with(std::string(kScheme) + "://")) std::abort();
    const bool address = text.starts_with("https://" + std::string(kHost) + "/") ||
                         text.starts_with(std::string(kScheme) + "://" + std::string(kHost) + "/");
    if (address) {
        if (url->find("https://") != std::string::npos) std::abort();
    } else if (!fiveKeysInOrder(*url)) {
        std::abort();
    }
    return 0;
}
