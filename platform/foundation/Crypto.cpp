/*
 * Wraps libcrypto's EVP interface in functions over byte buffers. The hash functions share one
 * digest routine; DES and triple DES both widen their key to 24 bytes and meet AES in runCipher,
 * which checks the block length, settles the iv and turns padding off. RSA encryption takes its
 * key from a small process-wide cache guarded by a mutex. OpenSSL contexts sit in unique_ptrs with
 * the deleters below, so an early return releases them. The UUID is built from the same
 * secureRandom that serves callers.
 */
#include "platform/foundation/Crypto.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace fnd::crypto {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct DecoderCtxFree {
    void operator()(OSSL_DECODER_CTX* c) const { OSSL_DECODER_CTX_free(c); }
};

// An empty result means that the library failed, as even empty data has a digest of full length;
// the hex variants then give an empty string. The buffer starts at the largest digest size and is
// cut to the length reported, 32 bytes for SHA-256.
Bytes digest(const EVP_MD* md, ByteView data) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1) {
        return {};
    }
    out.resize(length);
    return out;
}

std::string lowerOrUpper(const Bytes& bytes, bool upper) { return toHex(bytes, upper); }

// Runs a block cipher without padding. The caller has checked key and data lengths for the cipher.
std::optional<Bytes> runCipher(const EVP_CIPHER* cipher, ByteView key, ByteView data, ByteView iv,
                               bool encrypt) {
    const size_t block = size_t(EVP_CIPHER_get_block_size(cipher));
    // 20 bytes under AES leave 20 % 16 = 4 and are refused, while empty data passes and gives an
    // empty result. The upper bound exists because EVP counts in int, and the output buffer is one
    // block longer than the data.
    if (block == 0 || data.size() % block != 0 || data.size() > size_t(INT_MAX) - block) return std::nullopt;
    Bytes ivBytes;
    // ECB has an iv length of 0, so an iv given with it is ignored whatever its size. CBC accepts
    // an empty iv or one of exactly the cipher's iv length.
    const int ivLength = EVP_CIPHER_get_iv_length(cipher);
    if (ivLength > 0) {
        if (iv.empty()) {
            ivBytes.assign(size_t(ivLength), 0);
        } else if (iv.size() == size_t(ivLength)) {
            ivBytes.assign(iv.begin(), iv.end());
        } else {
            return std::nullopt;
        }
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), ivBytes.empty() ? nullptr : ivBytes.data(),
                          encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // EVP pads by default. Left on, encryption would append a whole extra block to data that
    // already fills its blocks, and decryption would take the last block for padding.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(data.size() + block);
    int written = 0, tail = 0;
    if (!data.empty() &&
        EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), int(data.size())) != 1) {
        return std::nullopt;
    }
    // With whole blocks and no padding the final step adds no bytes, so the output is as long as
    // the input; its status still decides whether the result counts.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::nullopt;
    out.resize(size_t(written + tail));
    return out;
}

// Triple DES with a 24-byte key; single DES runs as K‖K‖K (encrypt-decrypt-encrypt with one key equals
// one DES pass), and two-key triple DES as K1‖K2‖K1, so the legacy provider is never needed.
std::optional<Bytes> tdes24(const Bytes& key24, ByteView data, CipherMode mode, ByteView iv, bool encrypt) {
    const EVP_CIPHER* cipher = mode == CipherMode::ECB ? EVP_des_ede3_ecb() : EVP_des_ede3_cbc();
    return runCipher(cipher, key24, data, iv, encrypt);
}

std::optional<Bytes> des(ByteView key, ByteView data, CipherMode mode, ByteView iv, bool encrypt) {
    if (key.size() != 8) return std::nullopt;
    Bytes key24(24);
    for (size_t i = 0; i < 3; ++i) std::memcpy(key24.data() + 8 * i, key.data(), 8);
    auto out = tdes24(key24, data, mode, iv, encrypt);
    // The widened key is wiped on success and failure alike. A plain memset just before the buffer
    // is freed could be dropped by the optimiser; OPENSSL_cleanse is not.
    OPENSSL_cleanse(key24.data(), key24.size());
    return out;
}

std::optional<Bytes> tdes(ByteView key, ByteView data, CipherMode mode, ByteView iv, bool encrypt) {
    if (key.size() != 16 && key.size() != 24) return std::nullopt;
    Bytes key24(24);
    // A 24-byte key is complete after this copy. A 16-byte key fills only K1 and K2, and the last
    // 8 bytes are still zero until the next line.
    std::memcpy(key24.data(), key.data(), key.size());
    if (key.size() == 16) std::memcpy(key24.data() + 16, key.data(), 8);  // K1 K2 K1
    auto out = tdes24(key24, data, mode, iv, encrypt);
    OPENSSL_cleanse(key24.data(), key24.size());
    return out;
}

std::optional<Bytes> aes(ByteView key, ByteView data, CipherMode mode, ByteView iv, bool encrypt) {
    const bool ecb = mode == CipherMode::ECB;
    const EVP_CIPHER* cipher = nullptr;
    // The key size alone picks the AES variant. runCipher passes on a bare key pointer without its
    // length, so any other size has to stop here or the library would read past the key.
    switch (key.size()) {
        case 16: cipher = ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc(); break;
        case 24: cipher = ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc(); break;
        case 32: cipher = ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc(); break;
        default: return std::nullopt;
    }
    return runCipher(cipher, key, data, iv, encrypt);
}

// Decodes an RSA public key from DER or PEM, in either the PKCS #1 or the SubjectPublicKeyInfo structure.
std::unique_ptr<EVP_PKEY, PkeyFree> decodeRsaPublicKeyAnew(ByteView publicKey) {
    // The bare PKCS #1 form goes by the name "type-specific" in OpenSSL's decoder. The input
    // format is left null below, which lets the decoder detect DER or PEM by itself.
    static const char* const kStructures[] = {"SubjectPublicKeyInfo", "type-specific"};
    for (const char* structure : kStructures) {
        EVP_PKEY* raw = nullptr;
        std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> dctx(OSSL_DECODER_CTX_new_for_pkey(
            &raw, nullptr, structure, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
        if (!dctx) continue;
        // The decoder advances the pointer and lowers the count as it reads, so each structure
        // starts again from fresh copies.
        const unsigned char* p = publicKey.data();
        size_t left = publicKey.size();
        if (OSSL_DECODER_from_data(dctx.get(), &p, &left) == 1 && raw) {
            std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
            if (EVP_PKEY_is_a(key.get(), "RSA")) return key;
        } else if (raw) {
            EVP_PKEY_free(raw);
        }
    }
    return nullptr;
}

// The keys decoded last, by their bytes: a key is decoded once, not for every block sent under it (the library's
// decoder search costs far more than the encryption). A public key is no secret, and a decoded one is not changed by
// its uses.
class DecodedKeys {
public:
    // The lock is dropped while decoding, so a slow decode does not hold up callers whose key is
    // already kept. A key that fails to decode is not remembered and is tried anew on the next
    // call.
    std::unique_ptr<EVP_PKEY, PkeyFree> get(ByteView publicKey) {
        {
            std::lock_guard lock(m_);
            for (const auto& [bytes, key] : keys_)
                if (bytes.size() == publicKey.size() && std::equal(bytes.begin(), bytes.end(), publicKey.begin()))
                    return shared(key.get());
        }
        auto key = decodeRsaPublicKeyAnew(publicKey);
        if (!key) return nullptr;
        std::lock_guard lock(m_);
        // A ninth key pushes out the one stored first. A hit does not move its entry, so age
        // counts from storing, not from the last use.
        if (keys_.size() >= kKept) keys_.erase(keys_.begin());
        keys_.emplace_back(Bytes(publicKey.begin(), publicKey.end()), std::move(key));
        return shared(keys_.back().second.get());
    }

private:
    static std::unique_ptr<EVP_PKEY, PkeyFree> shared(EVP_PKEY* key) {
        // The caller's unique_ptr will drop one reference, so one is added for it here. The cache
        // keeps its own, and evicting an entry therefore does not free a key that a caller is
        // still using.
        if (EVP_PKEY_up_ref(key) != 1) return nullptr;
        return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
    }
    static constexpr size_t kKept = 8;
    std::mutex m_;
    std::vector<std::pair<Bytes, std::unique_ptr<EVP_PKEY, PkeyFree>>> keys_;
};

std::unique_ptr<EVP_PKEY, PkeyFree> decodeRsaPublicKey(ByteView publicKey) {
    // Never deleted, so that code still encrypting while static objects are destroyed at exit
    // finds the cache alive.
    static DecodedKeys* const keys = new DecodedKeys;
    return keys->get(publicKey);
}

}  // namespace

Bytes md5(ByteView data) { return digest(EVP_md5(), data); }
Bytes sha1(ByteView data) { return digest(EVP_sha1(), data); }
Bytes sha256(ByteView data) { return digest(EVP_sha256(), data); }
std::string md5Hex(ByteView data, bool upper) { return lowerOrUpper(md5(data), upper); }
std::string sha1Hex(ByteView data, bool upper) { return lowerOrUpper(sha1(data), upper); }
std::string sha256Hex(ByteView data, bool upper) { return lowerOrUpper(sha256(data), upper); }

Bytes hmacSha256(ByteView key, ByteView data) {
    // An empty key or text is passed as a pointer to no bytes, which the library takes where a null one may not be.
    static const unsigned char kNothing = 0;
    // HMAC takes the key length as an int. Here too an empty result stands for failure, as a real
    // code has 32 bytes.
    if (key.size() > size_t(INT_MAX)) return {};
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.empty() ? &kNothing : key.data(), int(key.size()), data.empty() ? &kNothing : data.data(),
              data.size(), out.data(), &length)) {
        return {};
    }
    out.resize(length);
    return out;
}
std::string hmacSha256Hex(ByteView key, ByteView data, bool upper) { return lowerOrUpper(hmacSha256(key, data), upper); }

std::optional<Bytes> desEncrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return des(key, data, mode, iv, true);
}
std::optional<Bytes> desDecrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return des(key, data, mode, iv, false);
}
std::optional<Bytes> tdesEncrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return tdes(key, data, mode, iv, true);
}
std::optional<Bytes> tdesDecrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return tdes(key, data, mode, iv, false);
}
std::optional<Bytes> aesEncrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return aes(key, data, mode, iv, true);
}
std::optional<Bytes> aesDecrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
    return aes(key, data, mode, iv, false);
}

std::optional<Bytes> rsaPublicEncrypt(ByteView publicKey, ByteView data) {
    if (publicKey.empty()) return std::nullopt;
    auto key = decodeRsaPublicKey(publicKey);
    if (!key) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    // PKCS #1 v1.5 needs at least 11 bytes of header and padding in the modulus-sized block.
    const int modulusBytes = EVP_PKEY_get_size(key.get());
    // A 1024-bit key has a 128-byte block and so takes at most 117 bytes of data. Testing for 11
    // first keeps the difference from going negative and wrapping to a huge size_t.
    if (modulusBytes < 11 || data.size() > size_t(modulusBytes - 11)) return std::nullopt;
    size_t length = 0;
    // A null output only asks for the size needed; the second call encrypts and sets the length
    // really written.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) != 1) return std::nullopt;
    Bytes out(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) != 1) return std::nullopt;
    out.resize(length);
    return out;
}

namespace {
std::atomic<bool> g_randomFailing{false};
}  // namespace

void setSecureRandomFailingForTest(bool failing) { g_randomFailing = failing; }

Bytes secureRandom(size_t count) {
    Bytes out(count);
    size_t done = 0;
    while (done < count) {
        // RAND_bytes counts in int, so a larger request is filled in several chunks. A count of
        // zero never enters the loop and returns empty without touching the random source.
        const int chunk = int(std::min<size_t>(count - done, INT_MAX));
        if (g_randomFailing || RAND_bytes(out.data() + done, chunk) != 1) {
            // Without a working CSPRNG no key material can be made safely: a programming/platform fault.
            throw std::runtime_error("secure random source failed");
        }
        done += size_t(chunk);
    }
    return out;
}

std::string uuidV4() {
    Bytes b = secureRandom(16);
    // The high half of byte 6 holds the version and the top two bits of byte 8 the variant. A
    // random 0xC7 becomes 0x47 in byte 6 and 0x87 in byte 8, so the third group starts with 4 and
    // the fourth with 8, 9, A or B.
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    std::string hex = toHex(b, true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace fnd::crypto
