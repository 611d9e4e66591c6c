// Arbitrary bytes into the QR reader, as a still picture (any format the image decoders read) and as a
// grey camera frame whose first byte gives the width (1...256) and whose rest is the luminance. A symbol's
// text must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/QrCode.h"

namespace {
void check(const std::optional<media::QrSymbol>& symbol) {
    if (symbol && !fnd::text::isValidUtf8(symbol->text)) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto picture = media::decodeImage(bytes)) check(media::decodeQrImage(*picture));
    if (size > 1) {
        const int width = int(data[0]) + 1;
        const auto luminance = bytes.subspan(1);
        const int height = int(luminance.size() / size_t(width));
        check(media::decodeQrFrame(luminance, width, height));
        // The same bytes claimed one row taller than they hold.
        check(media::decodeQrFrame(luminance, width, height + 1));
    }
    return 0;
}
