/*
 * Range checks that keep amounts in fen from overflowing.
 */
#include "app/Money.h"

#include <limits>

namespace kit {

std::optional<Fen> wholeYuanToFen(int64_t yuan) {
    // Dividing the limit beforehand keeps the multiplication below from overflowing.
    constexpr Fen kMax = std::numeric_limits<Fen>::max() / 100;
    if (yuan > kMax || yuan < -kMax) return std::nullopt;
    return yuan * 100;
}

bool fitsOrderAmount(Fen fen) {
    return fen >= std::numeric_limits<int32_t>::min() && fen <= std::numeric_limits<int32_t>::max();
}

}  // namespace kit
