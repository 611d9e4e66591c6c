#include "protocol/crypto/StringEncryption.h"

#include "platform/foundation/Crypto.h"

namespace {

// A text ends at its first zero character, as the platform's C-string conversion does.
std::string_view uptoFirstZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string StringEncryption::md5(std::string_view text) {
    return fnd::crypto::md5Hex(fnd::view(uptoFirstZero(text)), false);
}

std::string StringEncryption::md5Upper(std::string_view text) {
    return fnd::crypto::md5Hex(fnd::view(uptoFirstZero(text)), true);
}
