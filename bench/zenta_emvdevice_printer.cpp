// Printer commands: a 384 × 1000 receipt image in bands and as run lengths, and the two bar codes; bytes
// of command text built per second.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/media/Bitmap.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"

namespace {

using zenta::EmvDevice_PrinterUtility;

// Stripes and a diagonal, so that runs of every length occur.
media::Bitmap receipt() {
    media::Bitmap image(384, 1000);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Dark cells are 16 pixels wide with 32 light ones between, shifting 16 pixels left
            // every 8 rows; the diagonal starts again at rows 384 and 768. In row 40, pixels 16 to
            // 31 and 64 to 79 are dark, and the diagonal adds a single dark pixel at 40, splitting
            // the light gap into runs of 8 and 23.
            const bool dark = (y / 8 + x / 16) % 3 == 0 || x == y % 384;
            image.setPixel(x, y, dark ? media::Rgba{0, 0, 0, 255} : media::Rgba{255, 255, 255, 255});
        }
    return image;
}

void countBytes(benchmark::State& state, size_t perIteration) {
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(perIteration) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImageBands(benchmark::State& state) {
    const media::Bitmap image = receipt();
    size_t size = 0;
    for (auto _ : state) {
        std::string command = EmvDevice_PrinterUtility::getImageCommand(image, 150);
        // The command is text with two characters to a byte, hence the halving. The image is
        // constant, so the last iteration's size stands for all of them.
        size = command.size() / 2;
        benchmark::DoNotOptimize(command.data());
    }
    countBytes(state, size);
}
BENCHMARK(BM_ImageBands);

// Uses the same image and second argument as BM_ImageBands. The bytes counted are those of the
// compressed command, so compare the two by time per iteration, not by bytes_per_s.
void BM_ImageRunLengths(benchmark::State& state) {
    const media::Bitmap image = receipt();
    size_t size = 0;
    for (auto _ : state) {
        std::string command = EmvDevice_PrinterUtility::getImageCommandWithCompression(image, 150);
        size = command.size() / 2;
        benchmark::DoNotOptimize(command.data());
    }
    countBytes(state, size);
}
BENCHMARK(BM_ImageRunLengths);

void BM_Barcode(benchmark::State& state) {
    // Code 39 has no lowercase letters and no colon, so its text is limited to capitals, digits
    // and a hyphen; the Code 128 text uses both.
    const fnd::Dictionary request{{"barcodeDataString", state.range(0) == 39 ? "ORDER-2026" : "Order:2026/12"},
                                  {"barcodeType", state.range(0) == 39 ? "39" : "128"}};
    size_t size = 0;
    for (auto _ : state) {
        std::string command = EmvDevice_PrinterUtility::getBarcodeCommand(request);
        size = command.size() / 2;
        benchmark::DoNotOptimize(command.data());
    }
    countBytes(state, size);
}
BENCHMARK(BM_Barcode)->Arg(39)->Arg(128);

}  // namespace
