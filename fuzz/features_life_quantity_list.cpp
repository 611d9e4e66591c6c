// A server's quantity list ("amounts") of any bytes through the picker's list, the quantity rule of every
// entry, and the game card's exact amount for each entry's bounds at any unit price text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "features/life/game/BaseChargeViewController.h"
#include "features/life/game/GameDetailViewController.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The bytes up to the first "|" are the list, the rest the unit price.
    const size_t bar = input.find('|');
    const std::string_view amounts = input.substr(0, bar);
    const std::string_view pervalue = bar == std::string_view::npos ? std::string_view("9.9") : input.substr(bar + 1);

    const fnd::Dictionary list = BaseChargeViewController::avaliableList(amounts);
    if (list.keys().size() > fnd::text::split(amounts, ",").size()) std::abort();
    for (const std::string& entry : list.keys()) {
        if (list[entry].stringValue() != entry) std::abort();
        const auto quantity = BaseChargeViewController::quantityOf(entry);
        if (quantity.minValue > quantity.maxValue) std::abort();
        if (quantity.fixed && quantity.minValue != quantity.maxValue) std::abort();
        for (int64_t count : {int64_t(quantity.minValue), int64_t(quantity.maxValue)}) {
            const auto fen = GameDetailViewController::amountOf(pervalue, count);
            // One unit's amount times the count never exceeds the exact product by a whole fen or more.
            const auto unit = GameDetailViewController::amountOf(pervalue, 1);
            if (fen && unit && count > 0 && *unit >= 0 && *fen >= 0 && *unit <= INT32_MAX &&
                (*fen < *unit * count || *fen >= (*unit + 1) * count)) {
                std::abort();
            }
        }
    }
    return 0;
}
