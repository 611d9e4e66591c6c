#pragma once
// QR codes: making the picture of a text (error-correction level H, the text's UTF-8 bytes in 8-bit mode,
// the smallest version that holds them) and reading codes back from still pictures and grey camera frames.
// Readers take pixels from anywhere (camera frames, album pictures): sizes are checked before use and
// anything unreadable gives nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/Bitmap.h"

namespace media {

// A picture, or the reason there is none.
struct QrEncoding {
    std::optional<Bitmap> image;
    std::string error;
};

// The code of the text drawn black on white into a side × side picture at scale 1: a quiet zone of 4
// modules, whole-pixel modules as large as fit, the code centred. An empty text or one too long for any
// version gives the error.
QrEncoding encodeQr(std::string_view text, int side = 800);

// A decoded symbol: its data as UTF-8 text (bytes that are not UTF-8 are replaced) and the kind of code.
struct QrSymbol {
    std::string text;
    std::string type;
};

// Reads frames one after another, reusing its frame buffer (each frame gets a scanner of its own, so that what
// the decoder holds does not grow): the scan screen decodes every camera frame. One
// decoder serves one thread at a time.
class QrFrameDecoder {
public:
    QrFrameDecoder();
    ~QrFrameDecoder();
    QrFrameDecoder(const QrFrameDecoder&) = delete;
    QrFrameDecoder& operator=(const QrFrameDecoder&) = delete;

    // The first code in a grey frame (one byte of luminance per pixel, rows top to bottom, `stride` bytes
    // apart, 0 meaning `width`); nothing when the frame holds none or its size does not fit the bytes.
    std::optional<QrSymbol> decode(std::span<const uint8_t> luminance, int width, int height, int stride = 0);
    // The first code in a picture, its pixels seen over white.
    std::optional<QrSymbol> decode(const Bitmap& picture);

private:
    struct Scanner;
    std::unique_ptr<Scanner> scanner_;
};

// One-shot forms of the decoder.
std::optional<QrSymbol> decodeQrFrame(std::span<const uint8_t> luminance, int width, int height, int stride = 0);
std::optional<QrSymbol> decodeQrImage(const Bitmap& picture);

}  // namespace media
