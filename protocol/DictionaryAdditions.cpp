/*
 * Builds dictionaries from alternating arguments, reads entries with a fallback and turns a
 * dictionary into a query URL. Passed dictionaries are left unchanged.
 */
#include "protocol/DictionaryAdditions.h"

#include "platform/foundation/Text.h"
#include "protocol/StringAdditions.h"

fnd::Dictionary DictionaryAdditions::dictionaryWithVaParam(const fnd::Value& first,
                                                           std::initializer_list<fnd::Value> rest) {
    if (const fnd::Dictionary* d = first.dictionary()) return *d;
    fnd::Dictionary out;
    if (first.isNil()) return out;
    // Points at the value still waiting for its key; first and the elements of rest both outlive
    // the loop. With first "1" and rest "a", "2", "b", the result is a=1 and b=2.
    const fnd::Value* value = &first;
    bool wantKey = true;
    for (const fnd::Value& item : rest) {
        if (item.isNil()) break;
        if (wantKey) {
            out.set(item.stringValue(), *value);
            wantKey = false;
        } else {
            value = &item;
            wantKey = true;
        }
    }
    return out;
}

fnd::Value DictionaryAdditions::getStringValueForKey(const fnd::Dictionary& dictionary, std::string_view key,
                                                     const fnd::Value& defaultValue) {
    const fnd::Value& v = dictionary[key];
    return v.isNilOrNull() ? defaultValue : v;
}

std::optional<std::string> DictionaryAdditions::getURL(const fnd::Dictionary& dictionary, std::string_view base) {
    std::string url(base);
    for (const auto& [key, value] : dictionary) {
        // Looks at the text built so far, so a base "/q?x=1" continues as "/q?x=1&a=2".
        url += fnd::text::contains(url, "?") ? "&" : "?";
        // Keys go in unescaped, so a space in one makes the final check reject the whole URL.
        url += key;
        url += '=';
        url += value.isText() ? StringAdditions::URLEncodedString(*value.text()) : value.description();
    }
    // A URL holds no spaces, controls or non-ASCII characters.
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') return std::nullopt;
    }
    return url;
}
