/*
 * Joins values into one field and stops at the first typed value that contains a separator. An
 * empty list still yields a text, the empty string, so only a missing text means refusal.
 */
#include "common/FieldJoin.h"

FieldJoin::Joined FieldJoin::join(std::string_view delimiter, const std::vector<Value>& values, std::string_view outer) {
    Joined out;
    std::string text;
    const std::string special = std::string(delimiter) + std::string(outer);
    bool first = true;
    for (const Value& v : values) {
        // The delimiter counts only as a whole sequence, but any single character of outer is
        // enough.
        const bool holds = (!delimiter.empty() && v.value.find(delimiter) != std::string::npos) ||
                           v.value.find_first_of(outer) != std::string::npos;
        if (holds && !v.encoded) {
            out.refusal = v.prompt;
            return out;
        }
        if (!first) text += delimiter;
        text += v.encoded ? encode(v.value, special) : v.value;
        first = false;
    }
    out.text = std::move(text);
    return out;
}

std::string FieldJoin::encode(std::string_view value, std::string_view delimiters) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Escaping "%" too keeps the result reversible: "a|b" becomes "a%7Cb", while a literal
        // "%7C" becomes "%257C".
        if (c == '%' || delimiters.find(c) != std::string_view::npos) {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}
