#include "protocol/crypto/DictionaryUrlEncoding.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace {

constexpr std::string_view kLeftAsIs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.();@&=";

}  // namespace

std::string DictionaryUrlEncoding::encodeurl(std::string_view text) {
    return fnd::text::percentEncode(fnd::text::replaceAll(text, " ", ""), kLeftAsIs);
}

std::string DictionaryUrlEncoding::urlEncodedString(const fnd::Dictionary& dictionary) {
    std::string out;
    for (const auto& [key, value] : dictionary) {
        if (!out.empty()) out += '&';
        out += encodeurl(key);
        out += '=';
        out += encodeurl(value.stringValue());
    }
    return out;
}
