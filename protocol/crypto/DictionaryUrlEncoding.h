#pragma once
// Form encoding of parameter dictionaries, as the back end's "Mall" requests and the in-app payment
// hand-over expect it: spaces are dropped, not encoded, and only letters, digits and - _ . ( ) ; @ & =
// are left unescaped by encodeurl (the digest's escaping); inside a form "&" and "=" are escaped as well.
#include <string>
#include <string_view>

namespace fnd {
class Dictionary;
}

class DictionaryUrlEncoding {
public:
    // Removes every space, then percent-escapes (upper case, UTF-8 bytes) every other character outside
    // the set above.
    static std::string encodeurl(std::string_view text);
    // "key=value" pairs of the keys and values escaped as encodeurl does and with "&" and "=" escaped too (a
    // shop or goods name cannot add a pair), in the dictionary's own order, joined with "&".
    // Numbers and booleans are written as their text; values that are neither text nor number give an
    // empty value.
    static std::string urlEncodedString(const fnd::Dictionary& dictionary);
};
