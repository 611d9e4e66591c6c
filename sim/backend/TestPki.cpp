/*
 * Makes a throwaway certificate authority, a localhost server certificate signed by it and three
 * separate RSA keys, and keeps them as PEM text. The set can be written to a directory and read
 * back, so a later run can go on with the same keys. OpenSSL objects exist only while a function
 * works on them; between calls everything travels as PEM strings, which are parsed again when a
 * modulus or public key is wanted. Generation throws when a checked step fails, whereas storing
 * and loading report failure through their return values.
 */
#include "sim/backend/TestPki.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"

namespace sim {

namespace {

// One deleter with an overload for each OpenSSL type: the pointer's type picks the matching free
// function at compile time, and a type without an overload does not compile.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Turns an OpenSSL result into an exception; the owning pointers release what was built so far
// while the stack unwinds.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// The data pointer leads into the BIO's own memory and has no terminating zero, so the text is
// copied by length while the BIO still lives.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, data + n);
}

std::string keyPem(EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the key is written unencrypted, so the file mode is what
    // guards it on disk.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    return bioText(bio.get());
}

std::string certPem(X509* cert) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    return bioText(bio.get());
}

// The context names issuer and subject because "hash" and "keyid" are computed from their
// certificates. The subject's public key must therefore be set before, and the issuer must already
// carry its subject key identifier. Adding copies the extension, so the local one is still freed
// here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext.get(), -1) == 1, "add extension");
}

// Without an issuer the certificate names itself as issuer, and the caller passes its own key as
// the signing key. The signature covers all other contents, so signing has to stay the last step.
Owned<X509> makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Owned<X509> cert(X509_new());
    check(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    fnd::Bytes serial = fnd::crypto::secureRandom(16);
    // Clearing the top bit keeps the serial number within 127 bits.
    serial[0] &= 0x7F;
    Owned<BIGNUM> bn(BN_bin2bn(serial.data(), int(serial.size()), nullptr));
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // Valid from a day back (clock skew) for ten years.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("POS back-end simulator"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        // A path length of 0 lets this authority sign end certificates but no further authority
        // below it.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // TLS clients match the host they dialled against these names, so the loopback addresses
        // are listed beside "localhost".
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing returns the signature's size, not 1, and 0 on failure.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign certificate");
    return cert;
}

Owned<EVP_PKEY> readKey(const std::string& pem) {
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return Owned<EVP_PKEY>(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Private keys are created readable by the owner only, from the first byte on.
bool writeText(const std::filesystem::path& path, const std::string& text, bool secret) {
    // The write hands back a failure text, and an empty one means success.
    const std::string failed = fnd::PlainFile::write(path.string(), fnd::view(text), secret ? 0600 : 0644);
    if (!failed.empty()) fnd::Log::warning("TestPki", failed);
    return failed.empty();
}

std::optional<std::string> readText(const std::filesystem::path& path) {
    const fnd::PlainFile::Read file = fnd::PlainFile::read(path.string());
    if (!file.refused.empty()) fnd::Log::warning("TestPki", file.refused);
    if (!file.content) return std::nullopt;
    return std::string(file.content->begin(), file.content->end());
}

}  // namespace

TestPki TestPki::generate() {
    TestPki pki;
    // The authority's key is not among the kept fields: it is freed on return, so no further
    // certificate can be signed under this authority afterwards.
    Owned<EVP_PKEY> caKey(EVP_EC_gen("P-256"));
    Owned<EVP_PKEY> serverKey(EVP_EC_gen("P-256"));
    Owned<EVP_PKEY> cardKey(EVP_RSA_gen(1024));
    Owned<EVP_PKEY> registKey(EVP_RSA_gen(1024));
    Owned<EVP_PKEY> noCardKey(EVP_RSA_gen(1024));
    check(caKey && serverKey && cardKey && registKey && noCardKey, "key generation");
    Owned<X509> ca = makeCert(caKey.get(), "POS simulator test CA", nullptr, caKey.get(), true);
    Owned<X509> server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
    pki.caCertPem = certPem(ca.get());
    pki.serverCertPem = certPem(server.get());
    pki.serverKeyPem = keyPem(serverKey.get());
    pki.cardKeyPem = keyPem(cardKey.get());
    pki.registKeyPem = keyPem(registKey.get());
    pki.noCardKeyPem = keyPem(noCardKey.get());
    return pki;
}

// The set is generated on the first call and shared for the rest of the process; initialisation of
// a local static is thread-safe. If generation throws, the next call tries again.
const TestPki& TestPki::shared() {
    static const TestPki pki = generate();
    return pki;
}

bool TestPki::writeTo(const std::string& directory) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) return false;
    fs::path dir(directory);
    // The chain stops at the first failed write, and files written before it stay in place.
    return writeText(dir / "ca.pem", caCertPem, false) && writeText(dir / "server.pem", serverCertPem, false) &&
           writeText(dir / "server.key", serverKeyPem, true) && writeText(dir / "card.key", cardKeyPem, true) &&
           writeText(dir / "regist.key", registKeyPem, true) && writeText(dir / "nocard.key", noCardKeyPem, true);
}

std::optional<TestPki> TestPki::readFrom(const std::string& directory) {
    std::filesystem::path dir(directory);
    auto ca = readText(dir / "ca.pem");
    auto cert = readText(dir / "server.pem");
    auto key = readText(dir / "server.key");
    auto card = readText(dir / "card.key");
    auto regist = readText(dir / "regist.key");
    auto noCard = readText(dir / "nocard.key");
    if (!ca || !cert || !key || !card || !regist || !noCard) return std::nullopt;
    TestPki pki{*ca, *cert, *key, *card, *regist, *noCard};
    // The three RSA keys must yield a modulus, while the server's key only has to parse, since the
    // generated one is an elliptic-curve key and has none.
    if (modulusHex(pki.cardKeyPem).empty() || modulusHex(pki.registKeyPem).empty() ||
        modulusHex(pki.noCardKeyPem).empty() || !readKey(pki.serverKeyPem)) {
        return std::nullopt;
    }
    return pki;
}

std::string TestPki::modulusHex(const std::string& privateKeyPem) {
    Owned<EVP_PKEY> key = readKey(privateKeyPem);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return {};
    // Starting from null makes OpenSSL allocate the number, which then belongs to this function.
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) != 1) return {};
    Owned<BIGNUM> owned(n);
    // The byte count leaves out leading zeros: a 1024-bit modulus takes 128 bytes and gives 256
    // hexadecimal digits.
    fnd::Bytes bytes(size_t(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    return fnd::toHex(bytes, true);
}

// Gives an empty text for a key that does not parse or is not RSA, as the modulus does.
std::string TestPki::publicKeyPem(const std::string& privateKeyPem) {
    Owned<EVP_PKEY> key = readKey(privateKeyPem);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return {};
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return {};
    return bioText(bio.get());
}

}  // namespace sim
