// Arbitrary bytes into the PNG, JPEG and GIF decoders (network pictures reach them), each tried whatever
// the first bytes say. A decoded picture must have the size its bytes imply.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/ImageCodec.h"

namespace {
void check(const media::Bitmap& b) {
    if (b.empty() || b.bytes().size() != size_t(b.width()) * size_t(b.height()) * 4) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto png = media::decodePng(bytes)) check(*png);
    if (auto jpeg = media::decodeJpeg(bytes)) check(*jpeg);
    if (auto gif = media::decodeGif(bytes)) {
        for (const auto& frame : *gif) {
            check(frame.image);
            if (frame.image.width() != gif->front().image.width()) __builtin_trap();
        }
    }
    if (auto any = media::decodeImage(bytes)) check(*any);
    return 0;
}
