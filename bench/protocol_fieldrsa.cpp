// One field encryption (CSPRNG seed, PKCS #1 v1.5 padding, 1024-bit modular exponentiation, hex) against
// OpenSSL's own public-key encryption under the same generated key. The field benchmark reports its time
// as a ratio over OpenSSL's ("vs_openssl"); both should stay well under a millisecond per field.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "protocol/crypto/FieldEncoder.h"

namespace {

struct Key {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{EVP_RSA_gen(1024), EVP_PKEY_free};
    fnd::Bytes modulus;
    Key() {
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n);
        modulus.resize(128);
        BN_bn2binpad(n, modulus.data(), 128);
        BN_free(n);
    }
};

const Key& key() {
    static const Key k;
    return k;
}

const std::string kBlock = "FFFFFFFF" "6222021234567890" "123456" "20261212" "182100";

// One OpenSSL PKCS #1 v1.5 public encryption of the block with a prepared context.
class OpenSslEncryptor {
public:
    OpenSslEncryptor() : ctx_(EVP_PKEY_CTX_new(key().pkey.get(), nullptr), EVP_PKEY_CTX_free) {
        EVP_PKEY_encrypt_init(ctx_.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx_.get(), RSA_PKCS1_PADDING);
    }
    size_t run() {
        size_t length = sizeof out_;
        EVP_PKEY_encrypt(ctx_.get(), out_, &length, reinterpret_cast<const unsigned char*>(kBlock.data()), kBlock.size());
        return length;
    }

private:
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx_;
    unsigned char out_[128];
};

// Seconds per OpenSSL encryption, measured once as the baseline of the ratio.
double openSslSecondsPerOp() {
    static const double seconds = [] {
        OpenSslEncryptor encryptor;
        constexpr int kRounds = 1000;
        double best = 1e9;
        // The fastest of several batches, so that a cold start does not flatter the ratio.
        for (int batch = 0; batch < 5; ++batch) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(encryptor.run());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, seconds / kRounds);
        }
        return best;
    }();
    return seconds;
}

void BM_FieldEncoder(benchmark::State& state) {
    const double baseline = openSslSecondsPerOp();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(FieldEncoder::encrypt(key().modulus, kBlock));
    const double perField =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["fields_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vs_openssl"] = perField / baseline;
}
BENCHMARK(BM_FieldEncoder)->Unit(benchmark::kMicrosecond);

void BM_OpenSslPublicEncrypt(benchmark::State& state) {
    OpenSslEncryptor encryptor;
    for (auto _ : state) benchmark::DoNotOptimize(encryptor.run());
    state.counters["fields_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenSslPublicEncrypt)->Unit(benchmark::kMicrosecond);

}  // namespace
