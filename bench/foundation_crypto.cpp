// Cipher and digest throughput over the sizes the protocol and the reader links use: a PIN block, a track
// data record, a signed request envelope.
#include <benchmark/benchmark.h>

#include "platform/foundation/Crypto.h"

namespace {

using fnd::crypto::CipherMode;

// Measures each cipher and digest by running it repeatedly over one constant buffer whose size is
// the benchmark's argument. Key and data are built before the loop, and DoNotOptimize keeps the
// unused results from being dropped. The byte count covers input only, so a size of 64 over 1000
// iterations counts as 64000 bytes.
void BM_TdesEcb(benchmark::State& state) {
    const fnd::Bytes key(16, 0x5A);
    const fnd::Bytes data(size_t(state.range(0)), 0x11);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::crypto::tdesEncrypt(key, data, CipherMode::ECB));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TdesEcb)->Arg(8)->Arg(64)->Arg(1024);

void BM_AesCbc(benchmark::State& state) {
    const fnd::Bytes key(16, 0x5A);
    const fnd::Bytes data(size_t(state.range(0)), 0x11);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::crypto::aesEncrypt(key, data, CipherMode::CBC));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Both sizes are whole 16-byte AES blocks, as the sizes for triple DES are whole 8-byte blocks.
BENCHMARK(BM_AesCbc)->Arg(16)->Arg(1024);

void BM_Md5Hex(benchmark::State& state) {
    const std::string text(size_t(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(fnd::crypto::md5Hex(fnd::view(text)));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5Hex)->Arg(2048);

void BM_Sha256(benchmark::State& state) {
    const fnd::Bytes data(size_t(state.range(0)), 0x22);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::crypto::sha256(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(2048);

}  // namespace
