#pragma once
// RSA encryption under a public key handed over as PEM text (card-not-present payment data): the key is
// kept in the keychain under the application's tag, replacing the previous one, and the text is encrypted
// in one block with PKCS #1 v1.5 padding from the CSPRNG. Encryptions are serialised: they share one item.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

class RSAEnc {
public:
    // The application tag of the keychain item that holds the key.
    static constexpr std::string_view kPublicKeyTag = "protocol.rsaenc.publickey";

    // The ciphertext of the text's UTF-8 bytes in Base64 (one line); nothing when the key text is empty or
    // unusable or the text is longer than the key's size minus 11 bytes.
    static std::optional<std::string> encryptString(std::string_view text, std::string_view publicKey);
    static std::optional<std::string> encryptData(fnd::ByteView data, std::string_view publicKey);

    // Decodes the PEM text (marker lines optional, white space anywhere), stores its key in the keychain
    // in place of the previous one and gives the key as read back from the keychain (DER RSAPublicKey).
    static std::optional<fnd::Bytes> addPublicKey(std::string_view publicKey);

    // The RSAPublicKey inside a DER SubjectPublicKeyInfo whose algorithm is rsaEncryption; nothing for
    // any other structure or for data that ends early.
    static std::optional<fnd::Bytes> stripPublicKeyHeader(fnd::ByteView der);
};

// Base64 (standard alphabet, "=" padding): decoding skips characters outside the alphabet; encoding
// writes one line.
std::optional<fnd::Bytes> base64_decode(std::string_view text);
std::string base64_encode_data(fnd::ByteView data);
