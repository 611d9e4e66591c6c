#pragma once
// Generated RSA key pairs for the tests: the public halves in the forms the code takes, and raw private
// decryption through OpenSSL so that tests can check the padded block byte by byte.
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/Bytes.h"

namespace testkeys {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

class TestKeyPair {
public:
    explicit TestKeyPair(unsigned bits = 1024) : key_(EVP_RSA_gen(bits)) {
        if (!key_) throw std::runtime_error("RSA key generation failed");
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_RSA_N, &n);
        modulus_.resize(size_t(EVP_PKEY_get_size(key_.get())));
        BN_bn2binpad(n, modulus_.data(), int(modulus_.size()));
        BN_free(n);

        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(key_.get(), &der);
        spki_.assign(der, der + length);
        OPENSSL_free(der);

        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem_.assign(data, size_t(size));
        BIO_free(bio);
    }

    // The modulus, big-endian, as many bytes as the key's size.
    const fnd::Bytes& modulus() const { return modulus_; }
    // X.509 SubjectPublicKeyInfo, DER and PEM.
    const fnd::Bytes& spkiDer() const { return spki_; }
    const std::string& spkiPem() const { return pem_; }

    // c^d mod n as the full modulus-length block, without removing any padding.
    std::optional<fnd::Bytes> decryptRaw(fnd::ByteView ciphertext) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr),
                                                                      EVP_PKEY_CTX_free);
        if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1) {
            return std::nullopt;
        }
        size_t length = modulus_.size();
        fnd::Bytes out(length);
        if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, ciphertext.data(), ciphertext.size()) != 1) {
            return std::nullopt;
        }
        out.resize(length);
        // OpenSSL drops nothing here, but keep the block at full width whatever it returns.
        out.insert(out.begin(), modulus_.size() - out.size(), 0);
        return out;
    }

    EVP_PKEY* key() const { return key_.get(); }

private:
    std::unique_ptr<EVP_PKEY, PkeyFree> key_;
    fnd::Bytes modulus_, spki_;
    std::string pem_;
};

// Two 1024-bit pairs generated once per test process.
inline const TestKeyPair& cardKey() {
    static const TestKeyPair pair;
    return pair;
}
inline const TestKeyPair& passwordKey() {
    static const TestKeyPair pair;
    return pair;
}

// What a PKCS #1 v1.5 block type 2 decryption finds in a raw block: the data after the separator, or
// nothing when the structure is wrong (lead bytes, fewer than 8 padding bytes, no separator).
struct Pkcs1Block {
    size_t paddingLength = 0;
    fnd::Bytes data;
};
inline std::optional<Pkcs1Block> parseType2(const fnd::Bytes& block) {
    if (block.size() < 11 || block[0] != 0x00 || block[1] != 0x02) return std::nullopt;
    size_t i = 2;
    while (i < block.size() && block[i] != 0) ++i;
    if (i == block.size() || i - 2 < 8) return std::nullopt;
    return Pkcs1Block{i - 2, fnd::Bytes(block.begin() + long(i) + 1, block.end())};
}

}  // namespace testkeys
