#include "protocol/crypto/RSAEnc.h"

#include <algorithm>
#include <mutex>

#include "platform/device/Keychain.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"

namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEndMarker = "-----END PUBLIC KEY-----";

// AlgorithmIdentifier { rsaEncryption, NULL }.
constexpr uint8_t kRsaAlgorithmIdentifier[15] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// Moves past a DER length field: one byte up to 0x80, else that byte and (byte - 0x80) more.
bool skipLength(fnd::ByteView der, size_t& at) {
    if (at >= der.size()) return false;
    const uint8_t first = der[at++];
    if (first > 0x80) {
        const size_t more = first - 0x80u;
        if (more > der.size() - at) return false;
        at += more;
    }
    return true;
}

dev::KeyQuery publicKeyQuery() {
    return dev::KeyQuery{fnd::bytesOf(RSAEnc::kPublicKeyTag), std::string("RSA"), std::string("public")};
}

}  // namespace

std::optional<fnd::Bytes> base64_decode(std::string_view text) {
    return fnd::text::base64Decode(text, /*ignoreUnknownCharacters=*/true);
}

std::string base64_encode_data(fnd::ByteView data) { return fnd::text::base64Encode(data); }

std::optional<fnd::Bytes> RSAEnc::stripPublicKeyHeader(fnd::ByteView der) {
    if (der.empty() || der[0] != 0x30) return std::nullopt;
    size_t at = 1;
    if (!skipLength(der, at)) return std::nullopt;
    if (der.size() - at < sizeof kRsaAlgorithmIdentifier ||
        !std::equal(std::begin(kRsaAlgorithmIdentifier), std::end(kRsaAlgorithmIdentifier), der.begin() + long(at))) {
        return std::nullopt;
    }
    at += sizeof kRsaAlgorithmIdentifier;
    if (at >= der.size() || der[at++] != 0x03) return std::nullopt;
    if (!skipLength(der, at)) return std::nullopt;
    if (at >= der.size() || der[at++] != 0x00) return std::nullopt;
    return fnd::Bytes(der.begin() + long(at), der.end());
}

std::optional<fnd::Bytes> RSAEnc::addPublicKey(std::string_view publicKey) {
    std::string_view body = publicKey;
    const size_t begin = publicKey.find(kBeginMarker);
    const size_t end = publicKey.find(kEndMarker);
    if (begin != std::string_view::npos && end != std::string_view::npos) {
        const size_t from = begin + kBeginMarker.size();
        body = end > from ? publicKey.substr(from, end - from) : std::string_view();
    }
    std::string compact;
    std::copy_if(body.begin(), body.end(), std::back_inserter(compact),
                 [](char c) { return c != '\r' && c != '\n' && c != '\t' && c != ' '; });

    const auto der = base64_decode(compact);
    if (!der) return std::nullopt;
    const auto key = stripPublicKeyHeader(*der);
    if (!key) return std::nullopt;

    // One item under the tag: every RSA key item under it goes, whatever its key class and whatever the
    // outcome of the delete.
    dev::Keychain keychain;
    keychain.deleteKeys(dev::KeyQuery{fnd::bytesOf(kPublicKeyTag), std::string("RSA"), std::nullopt});
    const dev::KeychainStatus added = keychain.addKey(dev::KeyItem{fnd::bytesOf(kPublicKeyTag), "RSA", "public", *key});
    if (added != dev::KeychainStatus::Success && added != dev::KeychainStatus::DuplicateItem) return std::nullopt;

    dev::KeyItem stored;
    if (keychain.copyMatchingKey(publicKeyQuery(), stored) != dev::KeychainStatus::Success) return std::nullopt;
    return std::move(stored.value);
}

std::optional<std::string> RSAEnc::encryptString(std::string_view text, std::string_view publicKey) {
    return encryptData(fnd::view(text), publicKey);
}

std::optional<std::string> RSAEnc::encryptData(fnd::ByteView data, std::string_view publicKey) {
    if (publicKey.empty()) return std::nullopt;
    // Storing the key and reading it back share one keychain item: two overlapping calls must not
    // encrypt under each other's key.
    static std::mutex itemMutex;
    std::lock_guard lock(itemMutex);
    const auto key = addPublicKey(publicKey);
    if (!key) return std::nullopt;
    // Checks the block size (input at most the key's size minus 11 bytes) and pads from the CSPRNG.
    const auto ciphertext = fnd::crypto::rsaPublicEncrypt(*key, data);
    if (!ciphertext) return std::nullopt;
    return base64_encode_data(*ciphertext);
}
