#pragma once
// Decoders and encoders of the three picture formats the system meets: PNG and JPEG (single pictures, JPEG
// with a quality) and GIF (animation frames with their delays). Decoders take bytes from anywhere (bundle
// files, network replies): they never trust a size or length in the data, refuse pictures beyond the
// bitmap limits, and give nothing for bytes they cannot read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/media/Bitmap.h"

namespace media {

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// The format from the first bytes.
ImageFormat sniffFormat(std::span<const uint8_t> data);

std::optional<Bitmap> decodePng(std::span<const uint8_t> data);
// Empty for an empty bitmap.
fnd::Bytes encodePng(const Bitmap& bitmap);

std::optional<Bitmap> decodeJpeg(std::span<const uint8_t> data);
// Quality 0...1 (clamped). Transparent pixels come out black, as the premultiplied colour is written.
fnd::Bytes encodeJpeg(const Bitmap& bitmap, double quality);

// One frame of an animation, composed onto the full canvas as it shows at that moment.
struct GifFrame {
    Bitmap image;
    // The frame's delay in hundredths of a second, nothing when the frame carries no delay.
    std::optional<int> delayCentiseconds;
};
std::optional<std::vector<GifFrame>> decodeGif(std::span<const uint8_t> data);
// Frames of one size, each of at most 255 colours plus transparency (a frame without a delay is written
// without its control block, so without transparency); empty when a frame has more colours.
fnd::Bytes encodeGif(const std::vector<GifFrame>& frames);

// Any of the three formats by its first bytes; a GIF gives its first frame.
std::optional<Bitmap> decodeImage(std::span<const uint8_t> data);

}  // namespace media
