#include "platform/media/QrCode.h"

#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/Text.h"

namespace media {

namespace {
constexpr int kQuietZone = 4;
constexpr Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// The luminance of a premultiplied pixel laid over white.
uint8_t luminanceOverWhite(const uint8_t* p) {
    const int paper = 255 - p[3];
    const int r = p[0] + paper, g = p[1] + paper, b = p[2] + paper;
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}
}  // namespace

QrEncoding encodeQr(std::string_view text, int side) {
    if (text.empty()) return {std::nullopt, "the text is empty"};
    if (!Bitmap::sizeAllowed(side, side)) return {std::nullopt, "the picture size is not allowed"};
    QRcode* code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                                     QR_ECLEVEL_H);
    if (!code) return {std::nullopt, "the text is too long for a QR code"};
    const int modules = code->width;
    const int module = side / (modules + 2 * kQuietZone);
    if (module < 1) {
        QRcode_free(code);
        return {std::nullopt, "the code does not fit the picture"};
    }
    Bitmap bitmap(side, side, 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) bitmap.setPixel(x, y, kWhite);
    const int origin = (side - modules * module) / 2;
    for (int row = 0; row < modules; ++row)
        for (int column = 0; column < modules; ++column) {
            if (!(code->data[row * modules + column] & 1)) continue;
            for (int dy = 0; dy < module; ++dy)
                for (int dx = 0; dx < module; ++dx)
                    bitmap.setPixel(origin + column * module + dx, origin + row * module + dy, kBlack);
        }
    QRcode_free(code);
    return {std::move(bitmap), {}};
}

struct QrFrameDecoder::Scanner {
    std::vector<uint8_t> packed;  // a frame with its row padding removed
};

namespace {

// The library's scanner for one frame. A scanner kept across frames holds on to more of its own memory
// with every code it reads (about 150 bytes a frame), which a scan screen fed a camera frame every few
// milliseconds would pile up; one made per frame gives everything back when it goes.
struct FrameScanner {
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    FrameScanner() {
        // The data's own bytes, not a conversion guessed by the reader: they are read as UTF-8 below.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
        // No screen reads SQ codes, and the library's SQ-code finder loses three blocks on some frames
        // (144 bytes, however the scanner and image are made): that finder stays off.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_SQCODE, zbar::ZBAR_CFG_ENABLE, 0);
    }
    ~FrameScanner() { zbar::zbar_image_scanner_destroy(scanner); }
    FrameScanner(const FrameScanner&) = delete;
    FrameScanner& operator=(const FrameScanner&) = delete;
};

}  // namespace

QrFrameDecoder::QrFrameDecoder() : scanner_(std::make_unique<Scanner>()) {}

QrFrameDecoder::~QrFrameDecoder() = default;

std::optional<QrSymbol> QrFrameDecoder::decode(std::span<const uint8_t> luminance, int width, int height,
                                               int stride) {
    if (stride == 0) stride = width;
    if (width <= 0 || height <= 0 || stride < width || !Bitmap::sizeAllowed(width, height)) return std::nullopt;
    const size_t rowBytes = size_t(stride), needed = rowBytes * size_t(height - 1) + size_t(width);
    if (luminance.size() < needed) return std::nullopt;
    const uint8_t* pixels = luminance.data();
    if (stride != width) {
        auto& packed = scanner_->packed;
        packed.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels + size_t(y) * rowBytes, width, packed.begin() + ptrdiff_t(y) * width);
        pixels = packed.data();
    }
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, unsigned(width), unsigned(height));
    zbar::zbar_image_set_data(image, pixels, static_cast<unsigned long>(width) * unsigned(height), nullptr);
    std::optional<QrSymbol> found;
    FrameScanner scanner;
    if (zbar::zbar_scan_image(scanner.scanner, image) > 0) {
        for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image); symbol;
             symbol = zbar::zbar_symbol_next(symbol)) {
            const char* data = zbar::zbar_symbol_get_data(symbol);
            if (!data) continue;
            const std::string_view bytes(data, zbar::zbar_symbol_get_data_length(symbol));
            found = QrSymbol{fnd::text::toValidUtf8(bytes),
                             zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol))};
            break;
        }
    }
    zbar::zbar_image_destroy(image);
    return found;
}

std::optional<QrSymbol> QrFrameDecoder::decode(const Bitmap& picture) {
    if (picture.empty()) return std::nullopt;
    std::vector<uint8_t> grey(size_t(picture.width()) * size_t(picture.height()));
    const uint8_t* p = picture.bytes().data();
    for (size_t i = 0; i < grey.size(); ++i, p += 4) grey[i] = luminanceOverWhite(p);
    return decode(grey, picture.width(), picture.height());
}

std::optional<QrSymbol> decodeQrFrame(std::span<const uint8_t> luminance, int width, int height, int stride) {
    return QrFrameDecoder().decode(luminance, width, height, stride);
}

std::optional<QrSymbol> decodeQrImage(const Bitmap& picture) { return QrFrameDecoder().decode(picture); }

}  // namespace media
