#pragma once
// What the voucher screens make of the tile and of the server's records: the partner behind a tile's
// "type", the shown password of a voucher (Base64 on the wire) and the shown order time. The record texts
// come from the server: anything unreadable shows as empty, never as a failure.
#include <string>
#include <string_view>

namespace voucher {

// The partner code the server knows for the tile's "type" 1 to 4 ("JD", "TC", "YHD", "CTRIP"); "" otherwise.
std::string partnerCode(long long type);
// The partner's help key ("jdCard", "TmCoupons", "", "CtripWindTook"); "" for an unknown type.
std::string partnerHelpKey(long long type);

// The Base64 password decoded and read as ASCII text; "" when it is not Base64 or not printable ASCII.
std::string password(std::string_view cardPass);

// "yyyyMMdd" as "yyyy-MM-dd"; "" when it is not a calendar day.
std::string dayText(std::string_view yyyymmdd);
// "HHmmss" as "HH:mm:ss"; "" when it is not a time of day.
std::string timeText(std::string_view hhmmss);

}  // namespace voucher
