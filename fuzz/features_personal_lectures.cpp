// Arbitrary text through the lecture exchange's readers: the page's "makeOrder" argument, the news
// service's "updateInfo" answer and its "jsonDetail" list, and the percent-encoding of the address parts.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto order = points::lectureOrder(text)) {
        const int64_t hundredths = fnd::text::integerValue(order->orderAmt);
        if (order->orderId.empty() || order->orderId.size() > points::kMaxLectureOrderIdLength || hundredths < 0 ||
            hundredths > std::numeric_limits<int32_t>::max()) {
            __builtin_trap();  // an order outside the rules was let through
        }
        const std::string encoded = points::percentEncode(order->orderId);
        if (encoded.find_first_of("&=?#/ ") != std::string::npos) __builtin_trap();
    }
    if (const auto update = points::lectureUpdate(text)) {
        (void)(update->status == points::kPurchased);
    }
    for (const fnd::Value& record : points::lectureRecords(text)) {
        (void)points::textOf(record["lessonName"]);
        (void)points::percentEncode(points::textOf(record["lessonPic"]));
    }
    (void)points::balanceText(fnd::Value(std::string(text)));
    (void)points::pointsUseText(fnd::Value(std::string(text)), fnd::Value(std::string(text)));
    return 0;
}
