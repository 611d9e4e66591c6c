// Bluetooth framing: byte stuffing, C08 sub-packets and reply reassembly over 20-byte notifications.
#include <benchmark/benchmark.h>

#include "reader/zenta/engine/GA_BTFraming.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace {

// Byte i is (i * 31 + 7) mod 256, so the data starts 7, 38, 69. As 31 is odd, each run of 256
// bytes holds every value once, and the 1024-byte case meets whatever values the stuffing escapes.
fnd::Bytes pattern(size_t n) {
    fnd::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

// The rate counts input bytes, not the longer stuffed output.
void BM_AddByteStuffing(benchmark::State& state) {
    const fnd::Bytes data = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zenta::GA_ValidateSignalResult::addByteStuffing(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AddByteStuffing)->Arg(64)->Arg(1024);

void BM_RepackageC08(benchmark::State& state) {
    fnd::Bytes frame{0x01, 0x30, 0xFF};
    const fnd::Bytes data = pattern(size_t(state.range(0)));
    frame.insert(frame.end(), data.begin(), data.end());
    for (auto _ : state) benchmark::DoNotOptimize(zenta::repackageForC08_BLE_Array(frame, 80));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RepackageC08)->Arg(64)->Arg(1024);

// Reassembles a stream of replies cut into 20-byte notifications; the argument selects the format.
void BM_Reassembly(benchmark::State& state) {
    const int format = int(state.range(0));
    // The stream is built once, outside the timed loop: eight 200-byte payloads framed in the
    // chosen format, 0 for AABB, 1 for C11, anything else for C08.
    fnd::Bytes stream;
    for (int r = 0; r < 8; ++r) {
        const fnd::Bytes data = pattern(200);
        if (format == 0) {
            const fnd::Bytes stuffed = zenta::GA_ValidateSignalResult::addByteStuffing(data);
            stream.insert(stream.end(), stuffed.begin(), stuffed.end());
        } else if (format == 1) {
            // The last header byte equals the payload size and has to change with pattern(200).
            stream.insert(stream.end(), {0xC1, 0x01, 0x00, 200});
            stream.insert(stream.end(), data.begin(), data.end());
            stream.push_back(0xEE);
        } else {
            fnd::Bytes frame{0x01, 0x30, 200};
            frame.insert(frame.end(), data.begin(), data.end());
            frame.push_back(0x00);
            for (const auto& p : zenta::repackageForC08_BLE_Array(frame, 80))
                stream.insert(stream.end(), p.begin(), p.end());
        }
    }
    for (auto _ : state) {
        // A fresh assembler and output for each pass keep leftover bytes and earlier replies out
        // of the next one; their construction is part of the measured time.
        zenta::GA_BTReplyAssembler a;
        zenta::GA_BTReplyAssembler::Output out;
        // Cuts ignore reply boundaries. In format 1 a reply takes 4 + 200 + 1 = 205 bytes, so the
        // piece at offset 200 carries the last 5 bytes of the first reply and the first 15 of the
        // second.
        for (size_t at = 0; at < stream.size(); at += 20) {
            const fnd::ByteView piece = fnd::ByteView(stream).subspan(at, std::min<size_t>(20, stream.size() - at));
            if (format == 0) {
                // This format works in two steps: feedAABB reports by its result when checkAABB
                // should run, and only checkAABB is given the output. The other two feeds take the
                // output directly.
                if (a.feedAABB(piece)) a.checkAABB(out);
            } else if (format == 1) {
                a.feedC11(piece, out);
            } else {
                a.feedC08(piece, 0, out);
            }
        }
        benchmark::DoNotOptimize(out.replies.data());
    }
    // Framing bytes are counted too, so the rate is for bytes received over the link, not payload.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_Reassembly)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
