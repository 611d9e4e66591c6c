#pragma once
// Keys and certificates made for the back-end simulator: a test certificate authority (EC P-256), a
// loopback server certificate it signs (localhost, 127.0.0.1, ::1), and three 1024-bit RSA key pairs
// (exponent 65537): those under which the client encrypts password blocks and PIN blocks, and the one of
// the card-not-present way's card data. Generated with
// libcrypto; nothing of it is meant for any other use. Everything is PEM text.
#include <optional>
#include <string>

namespace sim {

struct TestPki {
    std::string caCertPem;
    std::string serverCertPem;
    std::string serverKeyPem;
    std::string cardKeyPem;    // private key of the PIN-block pair
    std::string registKeyPem;  // private key of the password-block pair
    std::string noCardKeyPem;  // private key of the card-not-present pair

    // A fresh set (takes a moment: three RSA keys).
    static TestPki generate();
    // One set per process, made on first use (tests share it).
    static const TestPki& shared();

    // The files of a set in a directory: ca.pem, server.pem, server.key, card.key, regist.key, nocard.key
    // (the private keys readable by the owner only). False on any failure; a directory without one of them
    // does not read.
    bool writeTo(const std::string& directory) const;
    static std::optional<TestPki> readFrom(const std::string& directory);

    // The public modulus of an RSA private key as upper-case hexadecimal text (what the client's settings
    // hold); empty when the key does not read.
    static std::string modulusHex(const std::string& privateKeyPem);
    // The public half of an RSA private key as PEM text ("BEGIN PUBLIC KEY"); empty when the key does not read.
    static std::string publicKeyPem(const std::string& privateKeyPem);
};

}  // namespace sim
