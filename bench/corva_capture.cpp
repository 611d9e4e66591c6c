// Corva audio capture: the worst capture buffer of each modem, the one in which a reply frame completes
// (demodulation, the controller's pre-checks, the parser and a listener call), timed on its own after the
// buffers before it. budget_ratio is that time over the 0.2 s buffer period: capture keeps up below 1.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "reader/corva/vcom.h"
#include "sim/readers/corva/CorvaReplySignals.h"
#include "sim/readers/corva/SimCorvaReader.h"

namespace {

namespace signal = sim::corva_signal;
enum Modem { F2F = 0, FourK = 1, Fsk = 2 };

class QuietListener : public corva::PadSwiperStateChangedListener {
public:
    int calls = 0;
    void dataArrive(const corva::CorvaReplyRecord*, int) override { ++calls; }
    void onDecodeCompleted(const corva::CorvaDecodeResult&) override { ++calls; }
};

// The reply of each modem's heaviest path, as the recorder captures it.
std::vector<int16_t> capturedReply(Modem modem) {
    sim::SimCorvaReader model;
    auto reply = [&](const char* commandHex, sim::SimCorvaReader::Modem carrier) {
        return signal::replyFrame(model.answer(*fnd::fromHex(commandHex), carrier).back().data);
    };
    switch (modem) {
    case F2F:  // the swipe, delivered to the listener on the main thread
        return signal::padded(signal::squareReply(reply("0002031400050b02a1a200", sim::SimCorvaReader::Modem::F2F), 20000), 800, 3200);
    case FourK:  // the card read, parsed into the record
        return signal::padded(signal::squareReply(reply("0002933c0008011f010101000000", sim::SimCorvaReader::Modem::F2F4k), 20000), 3200, 12800);
    case Fsk:
        return signal::padded(signal::fskReply(reply("000200030000", sim::SimCorvaReader::Modem::Fsk), 20000), 800, 3200);
    }
    return {};
}

void worstBuffer(benchmark::State& state, Modem modem, corva::AQRecorder::Path path, int communicationMode, int sendMode,
                 size_t bufferSamples) {
    auto controller = corva::vcom::getInstance();
    auto listener = std::make_shared<QuietListener>();
    controller->setEventListener(listener);
    controller->setCommmunicatinMode(communicationMode);
    controller->setMode(sendMode, modem == Fsk ? 1 : 0);
    controller->commands().startDetector(11, {}, {}, 20);
    controller->commands().Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60);
    const auto samples = capturedReply(modem);
    std::vector<std::span<const int16_t>> buffers;
    for (size_t at = 0; at < samples.size(); at += bufferSamples)
        buffers.push_back(std::span(samples).subspan(at, std::min(bufferSamples, samples.size() - at)));

    // The buffer that completes the frame; the ones before it only feed the demodulator.
    size_t last = 0;
    for (; last < buffers.size(); ++last) {
        controller->captured(buffers[last], path);
        if (listener->calls > 0) break;
    }
    if (last == buffers.size()) {
        state.SkipWithError("the reply did not decode");
        return;
    }
    for (size_t i = last + 1; i < buffers.size(); ++i) controller->captured(buffers[i], path);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < last; ++i) controller->captured(buffers[i], path);
        state.ResumeTiming();
        controller->captured(buffers[last], path);
        state.PauseTiming();
        for (size_t i = last + 1; i < buffers.size(); ++i) controller->captured(buffers[i], path);
        state.ResumeTiming();
    }
    if (listener->calls < int(state.iterations())) state.SkipWithError("a reply did not reach the listener");
    state.counters["budget_ratio"] =
        benchmark::Counter(0.2 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CaptureBufferF2F(benchmark::State& state) {
    worstBuffer(state, F2F, corva::AQRecorder::Path::F2F, 7, 0, 1600);
}
void BM_CaptureBuffer4k(benchmark::State& state) {
    worstBuffer(state, FourK, corva::AQRecorder::Path::F2F4k, 2, 0, 6400);
}
void BM_CaptureBufferFsk(benchmark::State& state) {
    worstBuffer(state, Fsk, corva::AQRecorder::Path::Fsk, 3, 1, 1600);
}

BENCHMARK(BM_CaptureBufferF2F)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureBuffer4k)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureBufferFsk)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
