#include "protocol/GlobalInfo.h"

#include "platform/foundation/Settings.h"
#include "protocol/crypto/FieldEncoder.h"
#include "protocol/crypto/StringEncryption.h"

namespace {

std::string encodeUnder(std::string_view modulusKey, std::string_view block) {
    const auto modulus = fnd::Settings::current().hexBytes(modulusKey);
    if (!modulus) return {};
    return FieldEncoder::encrypt(*modulus, block);
}

}  // namespace

std::string GlobalInfo::EnCodeCardPassword(std::string_view cardPinBlock) {
    return encodeUnder(kCardPasswordModulusKey, cardPinBlock);
}

std::string GlobalInfo::EnCodeRegistPassword(std::string_view passwordBlock) {
    return encodeUnder(kRegistPasswordModulusKey, passwordBlock);
}

std::string GlobalInfo::MD5(std::string_view text) { return StringEncryption::md5Upper(text); }
