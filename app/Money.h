#pragma once
// Amounts in fen (1 yuan = 100 fen) as the selling screens hand them to an order. Every amount text is read
// by the system's one amount reader (common/Money.h): typed amounts rounded half up to the fen, a server's
// amount charged exactly, a unit price times a count with the fraction of a fen dropped once at the end.
#include <cstdint>
#include <optional>

#include "common/Money.h"

namespace kit {

using Fen = Money::Fen;

// Whole yuan (a count of one-yuan units) times 100; nothing when that does not fit in 64 bits.
std::optional<Fen> wholeYuanToFen(int64_t yuan);

// True when the amount fits the order's signed 32-bit amount field.
bool fitsOrderAmount(Fen fen);

// True when the order can charge the amount: more than nothing and within its 32-bit field.
inline bool chargeableAmount(Fen fen) { return Money::chargeable(fen); }

}  // namespace kit
