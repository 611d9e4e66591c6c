// Arbitrary text as a URL handed to the application: the scheme and path test, the query reading and the
// filling of an order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/InAppPayURL.h"
#include "protocol/ModelQmOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fnd::Dictionary kSchemes{{"sdk", fnd::Value("varnelsdk")}, {"app", fnd::Value("varnelpay")}};
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    InAppPayURL::Match match;
    if (auto pay = InAppPayURL::parse(url, kSchemes, &match)) {
        static const auto order = fnd::make<ModelQmOrder>();
        order->fill(road::orderFields(pay->orderForm("13800000000")));
    }
    return 0;
}
