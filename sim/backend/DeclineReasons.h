#pragma once
// What a card issuer's decline code says to the cardholder: the reason the simulator puts in "respDesc" when
// it declines a card payment with that code. Pure data.
#include <string>
#include <string_view>

namespace sim {

// The reason for the code, read as a number ("51" and "0051" alike); a code the table does not name gets a
// general decline that still names its code.
std::string declineReason(std::string_view code);

}  // namespace sim
