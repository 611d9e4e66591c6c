#pragma once
// What a request's envelope can carry in a field or an attribute: well-formed UTF-8 whose every character is
// one XML 1.0 allows (tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to
// U+10FFFF). Anything else (a NUL, another C0 control, U+FFFE, U+FFFF, bytes that are no UTF-8) makes an
// envelope the back end cannot read, whatever escaping is done.
#include <string_view>

bool requestCarries(std::string_view text);
