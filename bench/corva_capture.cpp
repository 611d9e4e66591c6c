// Corva audio capture: the worst capture buffer of each modem, the one in which a reply frame completes
// (demodulation, the controller's pre-checks, the parser and a listener call), timed on its own after the
// buffers before it. budget_ratio is that time over the 0.2 s buffer period: capture keeps up below 1.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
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

// Feeds one buffer as the capture path does; true when a reply frame was handed on.
template <class Demodulator>
bool feed(Demodulator& demodulator, std::span<const int16_t> buffer, corva::vcom& controller, corva::CorvaLink link) {
    bool handed = false;
    for (size_t at = 0; at < buffer.size(); at += Demodulator::kMaxBlock) {
        demodulator.inputsample(buffer.subspan(at, std::min(Demodulator::kMaxBlock, buffer.size() - at)));
        if constexpr (std::is_same_v<Demodulator, corva::CorvaF2F4kDemodulator>) {
            demodulator.getsamples();
            if (demodulator.GetFskData() == corva::CorvaF2F4kDemodulator::DECODEOK) {
                controller.replyDecoded(demodulator.result(), link);
                handed = true;
            }
        } else if constexpr (std::is_same_v<Demodulator, corva::CorvaFskDemodulator>) {
            if (demodulator.getsamples() == 2) {
                controller.replyDecoded(demodulator.GetFskData(), link);
                handed = true;
            }
        } else {
            if (demodulator.getsamples() == corva::CorvaF2FDemodulator::DECODEOK) {
                controller.replyDecoded(demodulator.result(), link);
                handed = true;
            }
        }
    }
    return handed;
}

template <class Demodulator>
void worstBuffer(benchmark::State& state, Modem modem, corva::CorvaLink link, int communicationMode, int sendMode,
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
    for (Demodulator probe; last < buffers.size() && !feed(probe, buffers[last], *controller, link);) ++last;
    if (last == buffers.size()) {
        state.SkipWithError("the reply did not decode");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto demodulator = std::make_unique<Demodulator>();
        for (size_t i = 0; i < last; ++i) feed(*demodulator, buffers[i], *controller, link);
        state.ResumeTiming();
        feed(*demodulator, buffers[last], *controller, link);
    }
    if (listener->calls == 0) state.SkipWithError("no reply reached the listener");
    state.counters["budget_ratio"] =
        benchmark::Counter(0.2 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CaptureBufferF2F(benchmark::State& state) {
    worstBuffer<corva::CorvaF2FDemodulator>(state, F2F, corva::CorvaLink::AudioF2F, 7, 0, 1600);
}
void BM_CaptureBuffer4k(benchmark::State& state) {
    worstBuffer<corva::CorvaF2F4kDemodulator>(state, FourK, corva::CorvaLink::Audio4k, 2, 0, 6400);
}
void BM_CaptureBufferFsk(benchmark::State& state) {
    worstBuffer<corva::CorvaFskDemodulator>(state, Fsk, corva::CorvaLink::AudioFsk, 3, 1, 1600);
}

BENCHMARK(BM_CaptureBufferF2F)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureBuffer4k)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureBufferFsk)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
