#pragma once
// Digests, block ciphers, RSA public-key encryption and secure random bytes over OpenSSL's libcrypto.
// Every operation returns nothing (std::nullopt) on a wrong key length, a data length that is not a
// whole number of blocks, or a malformed key; none of them throws.
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"

namespace fnd::crypto {

enum class CipherMode { ECB, CBC };

Bytes md5(ByteView data);
Bytes sha1(ByteView data);
Bytes sha256(ByteView data);
std::string md5Hex(ByteView data, bool upper = false);
std::string sha1Hex(ByteView data, bool upper = false);
std::string sha256Hex(ByteView data, bool upper = false);
// HMAC-SHA-256 of the data under the key (any length, the empty key too).
Bytes hmacSha256(ByteView key, ByteView data);
std::string hmacSha256Hex(ByteView key, ByteView data, bool upper = false);

// Single DES: 8-byte key; data a multiple of 8 bytes; no padding. CBC with an empty iv uses 8 zero bytes.
std::optional<Bytes> desEncrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});
std::optional<Bytes> desDecrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});

// Triple DES (EDE): 16-byte key (K1 K2 K1) or 24-byte key (K1 K2 K3); data a multiple of 8 bytes.
std::optional<Bytes> tdesEncrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});
std::optional<Bytes> tdesDecrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});

// AES with a 16-, 24- or 32-byte key; data a multiple of 16 bytes; CBC with an empty iv uses zeros.
std::optional<Bytes> aesEncrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});
std::optional<Bytes> aesDecrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB, ByteView iv = {});

// RSA PKCS #1 v1.5 (block type 2) public encryption; the key is DER, either a PKCS #1 RSAPublicKey or an
// X.509 SubjectPublicKeyInfo, or PEM text of either. Padding bytes come from the CSPRNG.
std::optional<Bytes> rsaPublicEncrypt(ByteView publicKey, ByteView data);

// Cryptographically secure random bytes (key material, padding, nonces). Throws std::runtime_error when the
// system's random source fails: nothing secret can be made then.
Bytes secureRandom(size_t count);
// Test hook: while set, secureRandom fails as it does when the system's random source is unavailable.
// Cleared for each test.
void setSecureRandomFailingForTest(bool failing);

// A random (version 4) UUID as upper-case text, 8-4-4-4-12.
std::string uuidV4();

}  // namespace fnd::crypto
