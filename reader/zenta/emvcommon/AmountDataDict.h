#pragma once
// Keys of the amount dictionary, shared by the EMV device core and the older ChipSwipe core: the amount
// kept for the next start of EMV, and the mark of the reader's pending amount request.

namespace zenta {

inline constexpr char kKey_AmountDataDict_PresetAmountDict[] = "kKey_AmountDataDict_PresetAmountDict";
inline constexpr char kKey_AmountDataDict_isRequestSetAmountByDevice[] = "kKey_AmountDataDict_isRequestSetAmountByDevice";

}  // namespace zenta
