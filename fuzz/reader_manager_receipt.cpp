// Any receipt text and any signature size into the printing reader's receipt builder: either no bytes, or a
// stream that opens with 1B 40 1B 3D 01, closes with 1B 3D 02 and holds nothing but the layout's commands,
// the separator, the signature picture and text commands whose length covers their content, so that no
// value can reach the printer as commands of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reader_manager_fuzz_support.h"
#include "platform/foundation/Bytes.h"
#include "platform/media/Bitmap.h"
#include "reader/manager/ZazuDadReceipt.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"

namespace {

using reader_manager_fuzz::check;

const ZazuDadReceipt::Printer kPrinter{
    [](const std::string& text) { return zenta::EmvDevice_PrinterUtility::getUnicodeCommand(text); },
    [](const media::Bitmap& image) { return zenta::EmvDevice_PrinterUtility::getImageCommand(image); }};

// The fixed commands of the layout, as bytes.
const char* const kCommands[] = {"1B40",   "1B3D01", "1B3D02", "0A",     "1B6101", "1B6100", "1B4501",
                                 "1B4500", "1D2111", "1D2122", "1D2100", "1C284102003001"};

bool startsWith(fnd::ByteView data, size_t at, fnd::ByteView piece) {
    return data.size() - at >= piece.size() && std::equal(piece.begin(), piece.end(), data.begin() + at);
}

// Walks the stream piece by piece; anything that is not a known piece aborts.
void checkStream(fnd::ByteView out, const fnd::Bytes& picture) {
    check(startsWith(out, 0, ZazuDadReceipt::hexStringToBytes("1B401B3D01")));
    const fnd::Bytes end = ZazuDadReceipt::hexStringToBytes("1B3D02");
    check(out.size() >= end.size() && startsWith(out, out.size() - end.size(), end));
    const std::string line = ZazuDadReceipt::getLine();
    size_t at = 0;
    bool pictureSeen = false;
    while (at < out.size()) {
        bool matched = false;
        for (const char* hex : kCommands) {
            const fnd::Bytes command = ZazuDadReceipt::hexStringToBytes(hex);
            if (startsWith(out, at, command)) {
                at += command.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (startsWith(out, at, fnd::view(line))) {
            at += line.size();
        } else if (out.size() - at >= 4 && out[at] == 0x1C && out[at + 1] == 0x55) {
            const size_t length = size_t(out[at + 2]) | size_t(out[at + 3]) << 8;
            check(length % 2 == 0 && out.size() - at - 4 >= length);
            at += 4 + length;
        } else {
            check(!picture.empty() && !pictureSeen && startsWith(out, at, picture));
            pictureSeen = true;
            at += picture.size();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader_manager_fuzz::quietLog();
    if (size < 2) return 0;
    // The first two bytes size the signature (none when either is 0), the rest is the receipt text.
    const int width = data[0] % 48, height = data[1] % 48;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::optional<media::Bitmap> signature;
    if (width > 0 && height > 0) {
        media::Bitmap bitmap(width, height);
        for (size_t i = 0; i < bitmap.bytes().size(); ++i) bitmap.bytes()[i] = text.empty() ? 0 : uint8_t(text[i % text.size()]);
        signature = std::move(bitmap);
    }
    const fnd::Bytes out = ZazuDadReceipt::getPrintData(text, signature, kPrinter);
    if (out.empty()) return 0;
    const fnd::Bytes picture = signature ? ZazuDadReceipt::hexStringToBytes(kPrinter.imageCommand(*signature)) : fnd::Bytes{};
    checkStream(out, picture);
    return 0;
}
