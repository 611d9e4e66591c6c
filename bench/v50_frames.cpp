// V50 link frames and one transaction's phone-side encryption: framing a command, unwrapping a reply,
// and the track, PIN block and MAC ciphertexts of a swipe.
#include <benchmark/benchmark.h>

#include "reader/v50/Crypto.h"
#include "reader/v50/PosUtils.h"

namespace {

// Times link framing in both directions and the encryption of one swipe. The unwrap benchmark
// takes its input from GetSendBytes, so it depends on commands and replies sharing one frame
// layout. The swipe benchmark chains three calls under this master key, each needing results of
// the ones before.
const fnd::Bytes kMasterKey = fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value();

// Repeatable filler: 7, 38, 69 and so on, modulo 256. As 31 is odd, the values repeat only after
// 256 bytes.
fnd::Bytes pattern(size_t n) {
    fnd::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

void BM_FrameCommand(benchmark::State& state) {
    const fnd::Bytes payload = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(v50::Crypto::GetSendBytes(payload));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FrameCommand)->Arg(2)->Arg(64)->Arg(501);

void BM_UnwrapReply(benchmark::State& state) {
    const fnd::Bytes frame = v50::Crypto::GetSendBytes(pattern(size_t(state.range(0)))).value();
    for (auto _ : state) benchmark::DoNotOptimize(v50::Crypto::GetRecvBytes(frame));
    // Counts payload bytes, not the longer frame, so the figure compares directly with
    // BM_FrameCommand's.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnwrapReply)->Arg(2)->Arg(64)->Arg(501);

void BM_SwipeEncryption(benchmark::State& state) {
    const std::string track2 = "6222021234567890123=25121010000012345";
    const std::string track3 = "996222021234567890123=1561560500050006000001";
    for (auto _ : state) {
        auto card = v50::GetEncryptMagsData(track2, track3, "12345678", "000001", kMasterKey);
        // The PIN step needs the pan taken from the track data, so the card step must come first.
        auto pin = v50::GetEncryptPinData("123456", "23456789", "000001", kMasterKey, card->pan);
        // The MAC covers both ciphertexts and so comes last. Its list repeats the "12345678" and
        // "23456789" given to the two calls above; change them together.
        auto mac = v50::GetEncryptMacData({card->cipher, "12345678", *pin, "23456789", "12345678", "0000000000001234",
                                           "202601010001"},
                                          "34567890", "000001", kMasterKey);
        benchmark::DoNotOptimize(mac);
    }
}
BENCHMARK(BM_SwipeEncryption);

}  // namespace
