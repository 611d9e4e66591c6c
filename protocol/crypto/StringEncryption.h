#pragma once
// Text digests: MD5 (RFC 1321) of a text's UTF-8 bytes up to its first zero byte, in hexadecimal. Used to
// sign requests and to name cached pictures; every `md5` of a text in the system is this one.
#include <string>
#include <string_view>

class StringEncryption {
public:
    // 32 lower-case hexadecimal digits.
    static std::string md5(std::string_view text);
    // 32 upper-case hexadecimal digits.
    static std::string md5Upper(std::string_view text);
};
