// The zf200 link's frame path: CRC throughput, building request frames, and reassembling and parsing replies
// that arrive in 20-byte notifications.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/foundation/Log.h"
#include "reader/zf200/arq/ArqFrameAssembler.h"
#include "reader/zf200/arq/ArqService.h"
#include "reader/zf200/arq/CRC16.h"
#include "sim/readers/zf200/SimArqReader.h"

namespace {

// Byte i is (i * 31 + 7) mod 256; a size of 0 gives an empty vector, used for a request without
// parameters.
fnd::Bytes pattern(size_t n) {
    fnd::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

void BM_Crc16(benchmark::State& state) {
    const fnd::Bytes data = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zf200::CRC16::crc16(0, data.data(), 0, int(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(64)->Arg(1024);

void BM_BuildRequestFrame(benchmark::State& state) {
    // Both objects live across passes, so the loop times framing, not their construction.
    zf200::ArqService service;
    zf200::ArqSimpleTransceiver t;
    const fnd::Bytes params = pattern(size_t(state.range(0)));
    for (auto _ : state) {
        // Parameters are appended anew in each pass and cleared below, so that every frame carries
        // the same payload.
        t.appendParameter(params.data(), int(params.size()));
        int len = 0;
        const uint8_t* package = t.buildSendPackage(0x06, 0x02, len);
        t.clearParameters();
        // The package is read after clearParameters, so it must not depend on the parameter list
        // still being filled. Its length is not passed on: packetframe gets only the pointer.
        benchmark::DoNotOptimize(service.packetframe(package));
    }
    // Counts frames rather than bytes, which also gives the case with no parameters a meaningful
    // rate.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BuildRequestFrame)->Arg(0)->Arg(1024);

void BM_ReassembleAndParseReply(benchmark::State& state) {
    fnd::Log::setSink([](const fnd::LogLine&) {});  // the parser's trace line per frame
    const fnd::Bytes frame = sim::SimArqReader::frame(2, 0x06, 0x02, {0, pattern(size_t(state.range(0)))});
    // The assembler is kept between passes; each pass feeds one whole frame, so the next begins at
    // a frame start.
    zf200::ArqFrameAssembler assembler;
    zf200::ArqSimpleTransceiver t;
    for (auto _ : state) {
        for (size_t at = 0; at < frame.size(); at += 20) {
            const int n = int(std::min<size_t>(20, frame.size() - at));
            // A positive result is the length of a completed frame, which is parsed at once,
            // before the next piece goes into the assembler.
            const int frameLen = assembler.take(frame.data() + at, n);
            if (frameLen > 0) benchmark::DoNotOptimize(t.receiveframe(assembler.frame(), frameLen));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_ReassembleAndParseReply)->Arg(34)->Arg(1022);

}  // namespace
