// QR reading of 640 × 480 grey camera frames, one with a code filling half the frame's height and one of
// plain noise: the items-per-second figure is frames decoded per second, to set against the camera's rate
// (the scan screen decodes every frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/media/QrCode.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<uint8_t> frame(bool withCode) {
    std::vector<uint8_t> grey(size_t(kWidth) * kHeight);
    uint32_t state = 2024;
    for (auto& b : grey) b = uint8_t(96 + ((state = state * 1664525u + 1013904223u) >> 26));  // sensor noise
    if (withCode) {
        const auto code = media::encodeQr("https://download.example.com/app/latest?channel=7", 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                grey[size_t(120 + y) * kWidth + size_t(200 + x)] = code.image->pixel(x, y).r ? 230 : 20;
    }
    return grey;
}

void BM_DecodeFrame(benchmark::State& state) {
    const bool withCode = state.range(0) != 0;
    const std::vector<uint8_t> grey = frame(withCode);
    media::QrFrameDecoder decoder;
    for (auto _ : state) {
        auto symbol = decoder.decode(grey, kWidth, kHeight);
        if (symbol.has_value() != withCode) state.SkipWithError("unexpected decode result");
        benchmark::DoNotOptimize(symbol);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(withCode ? "with code" : "without code");
}
BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(0);

}  // namespace
