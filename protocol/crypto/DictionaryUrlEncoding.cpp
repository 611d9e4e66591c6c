#include "protocol/crypto/DictionaryUrlEncoding.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace {

constexpr std::string_view kLeftAsIs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.();@&=";
// Inside a form the pairs' own delimiters are escaped too, so that no value can add or change a pair.
constexpr std::string_view kLeftAsIsInForm = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.();@";

std::string formEscaped(std::string_view text) {
    return fnd::text::percentEncode(fnd::text::replaceAll(text, " ", ""), kLeftAsIsInForm);
}

}  // namespace

std::string DictionaryUrlEncoding::encodeurl(std::string_view text) {
    return fnd::text::percentEncode(fnd::text::replaceAll(text, " ", ""), kLeftAsIs);
}

std::string DictionaryUrlEncoding::urlEncodedString(const fnd::Dictionary& dictionary) {
    std::string out;
    for (const auto& [key, value] : dictionary) {
        if (!out.empty()) out += '&';
        out += formEscaped(key);
        out += '=';
        out += formEscaped(value.stringValue());
    }
    return out;
}
