// TLV decoding throughput: the zero-copy element walk and the full conversion to a tag dictionary, over a
// typical chip-card reply (a few dozen elements of EMV data).
#include <benchmark/benchmark.h>

#include "reader/zenta/engine/GA_DataConversions.h"

namespace {

// The text holds everything but the value of its last element, which is added below to keep the
// literal short.
fnd::Bytes sampleReply() {
    const char* hex =
        "5A0862123456789012345F24032512315F25032001015F2A0201565F3401019F02060000000100009F03060000000000"
        "009F1A0201569F2608A1B2C3D4E5F607089F2701809F360200359F370412345678950500000000009A032612129C0100"
        "9F10200FA501A030F8000000000000000000000F0000000000000000000000000000008407A00000033301019F1E0831"
        "3233343536373882025C009F3303E0F9C89F34034203009F3501229F090200309F4104000000018A023030"
        "C00A0102030405060708090AC2820100" ;
    fnd::Bytes bytes = fnd::fromHex(hex).value();
    // The text ends in tag C2 with length 82 01 00: 82 says two length bytes follow, and 0x0100 is
    // 256. Exactly 256 bytes must be added, or the last element's length would not match its data.
    bytes.resize(bytes.size() + 256, 0xAB);  // the C2 value
    return bytes;
}

void BM_TlvWalk(benchmark::State& state) {
    const fnd::Bytes reply = sampleReply();
    for (auto _ : state) {
        size_t elements = zenta::forEachTlvElement(reply, false, [](const zenta::TlvElement& e) {
            // Keeping the value pointer and the element count alive stops the compiler from
            // dropping the walk, whose results nothing else uses.
            benchmark::DoNotOptimize(e.value.data());
        });
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(BM_TlvWalk);

void BM_TlvToDictionary(benchmark::State& state) {
    const fnd::Bytes reply = sampleReply();
    for (auto _ : state) {
        // The dictionary is created and destroyed inside the loop, so releasing its entries is
        // timed along with the decoding.
        fnd::Dictionary dict = zenta::GA_DataConversions::convertTlvDataToDict(reply);
        benchmark::DoNotOptimize(dict);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(BM_TlvToDictionary);

void BM_TlvHexTextToDictionary(benchmark::State& state) {
    const std::string text = fnd::toHex(sampleReply());
    for (auto _ : state) {
        fnd::Dictionary dict = zenta::GA_DataConversions::convertTlvHexStringToDict(text);
        benchmark::DoNotOptimize(dict);
    }
    // Two hex digits make one byte, so half the text length equals the reply size and the rate
    // compares directly with the two benchmarks above.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() / 2));
}
BENCHMARK(BM_TlvHexTextToDictionary);

}  // namespace
