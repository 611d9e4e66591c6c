#pragma once
// A bill's bar code read by its charging organisation's layout: the record says how long the organisation's
// codes are ("clength") and at which character positions, counted from 0 and both ends included, the amount in
// fen ("cmoney", "a-b") and the billing period ("cdate", "u-v") stand. A code that does not fit its
// organisation's layout, whose period is more than a year old or lies in a later month, or that would break the
// joined order remark, is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Money.h"
#include "platform/foundation/Value.h"

namespace gongjiao {

// One layout position pair "a-b"; nothing when it is not two numbers joined by "-" with a <= b < length.
struct CodeRange {
    size_t location = 0;
    size_t length = 0;
};
std::optional<CodeRange> codeRange(std::string_view text, size_t codeLength);

struct BillCut {
    Money::Fen amount = 0;  // billAmt
    std::string period;   // billDateStr, "yyyyMM"
};

// The amount and the period of the code for the organisation record, with `thisMonth` the current month as
// "yyyy-MM"; nothing for a code the organisation does not issue (the wrong-bill alert).
std::optional<BillCut> cutBarCode(const fnd::Value& organisation, std::string_view code, std::string_view thisMonth);

// "金额：123.45元" and "账期：201505".
std::string amountLabel(Money::Fen amount);
std::string periodLabel(const std::string& period);

}  // namespace gongjiao
