// Reader link frame codecs: checksum throughput, building frames and validating replies of typical sizes.
#include <benchmark/benchmark.h>

#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace {

// The fill is fixed, byte i being (i * 31 + 7) mod 256, so runs are comparable; it repeats after
// 256 bytes.
fnd::Bytes pattern(size_t n) {
    fnd::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

void BM_Crc8(benchmark::State& state) {
    const fnd::Bytes data = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zenta::GA_getCRC8_CCITT(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc8)->Arg(64)->Arg(4096);

void BM_SpecialCheckByte(benchmark::State& state) {
    const fnd::Bytes data = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zenta::GA_getSpecialCheckByte(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SpecialCheckByte)->Arg(64)->Arg(4096);

// Only payload bytes are counted in the rate, so the fixed cost of the frame around them weighs
// far more at 16 bytes than at 1024.
void BM_BuildChannelFrame(benchmark::State& state) {
    auto builder = fnd::make<zenta::GA_CommandFormatBuilder>();
    // The code must be set first: setDefaultSettingByClientCode takes no argument and works from
    // this field.
    builder->clientCode = 13;
    builder->setDefaultSettingByClientCode();
    zenta::GA_ApiCommand command;
    command.apiCommandID = "8032";
    command.apiCommandData = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(builder->getWholeCommandData_C11(command));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildChannelFrame)->Arg(16)->Arg(1024);

// Feeds the validator a frame made by the command builder, so the two must agree on the format for
// client code 7.
void BM_ValidateC05Reply(benchmark::State& state) {
    auto builder = fnd::make<zenta::GA_CommandFormatBuilder>();
    builder->clientCode = 7;
    builder->setDefaultSettingByClientCode();
    // The result is dereferenced without a test, so the client code and arguments have to be ones
    // for which the builder returns a frame.
    const fnd::Bytes reply = *builder->getWholeCommandData(0x30, false, pattern(size_t(state.range(0))), false,
                                                           false, 0);
    // One validator serves all passes, as its result is a member that stays in place between
    // calls; creating it is not timed.
    auto validator = fnd::make<zenta::GA_ValidateSignalResult>();
    for (auto _ : state) {
        validator->validateSignalResult_C05(reply);
        // The outcome is left in a member, so that member is handed to the benchmark to keep the
        // work from being optimised away.
        benchmark::DoNotOptimize(validator->commandDataResult.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(BM_ValidateC05Reply)->Arg(16)->Arg(1024);

void BM_ValidateChannelFrame(benchmark::State& state) {
    // No client code is set here, so the frame is built with the builder's initial settings,
    // unlike in BM_BuildChannelFrame.
    auto builder = fnd::make<zenta::GA_CommandFormatBuilder>();
    zenta::GA_ApiCommand command;
    command.apiCommandID = "8032";
    command.apiCommandData = pattern(size_t(state.range(0)));
    const fnd::Bytes frame = builder->getWholeCommandData_C11(command);
    auto validator = fnd::make<zenta::GA_ValidateSignalResult>();
    for (auto _ : state) {
        validator->validateSignalResult_C11(frame, false);
        benchmark::DoNotOptimize(validator->commandDataResultDict.size());
    }
    // The whole frame is counted, since the validator is given all of it; the build benchmark
    // counts the payload alone.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_ValidateChannelFrame)->Arg(16)->Arg(1024);

}  // namespace
