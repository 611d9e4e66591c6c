// The printer commands of readers with a 384-dot receipt printer: bar codes (code 39, code 128 set B)
// widened to fill the paper, raster images in bands of eight rows or as run lengths per row, and text as
// UTF-16. Every builder answers upper-case hex text, or a text with "Error" when the printer cannot take
// the input.
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"

#include <array>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Format.h"

namespace zenta {

namespace {

// Limits both image width and bar code width. The run-length form also depends on it: a longest
// run of 384 leaves 129 after the first 255, which still fits one byte.
constexpr int kPrinterDots = 384;
constexpr int kDefaultBarcodeHeight = 40;
// Used only by the getImageCommand overload without a threshold argument.
constexpr int kDefaultThreshold = 150;
// A pixel with less alpha than this stays unprinted whatever its colour.
constexpr int kOpaqueAlpha = 50;
// Errors travel in the same string as the commands. They can be told apart because hex text cannot
// contain the letters of the word Error.
constexpr char kErrorBarcodeType[] = "ErrorType_InvalidInput - Support barcode code type 39 and 128 only.";
constexpr char kErrorLength[] = "ErrorType_InvalidInput - Invalid length.";
constexpr char kErrorImageWidth[] = "ErrorType_InvalidInput - Maximum image width is 384 pixel.";
constexpr char kErrorImageData[] = "ErrorType_InvalidInput - Image data is shorter than its size.";

// A pattern has twelve modules, where 1 is a bar and 0 a space. Each begins and ends with a bar,
// so neighbouring characters need a gap between them.
struct Code39Entry {
    char character;
    const char* pattern;
};
constexpr Code39Entry kCode39[] = {
    {'0', "101001101101"}, {'1', "110100101011"}, {'2', "101100101011"}, {'3', "110110010101"},
    {'4', "101001101011"}, {'5', "110100110101"}, {'6', "101100110101"}, {'7', "101001011011"},
    {'8', "110100101101"}, {'9', "101100101101"}, {'A', "110101001011"}, {'B', "101101001011"},
    {'C', "110110100101"}, {'D', "101011001011"}, {'E', "110101100101"}, {'F', "101101100101"},
    {'G', "101010011011"}, {'H', "110101001101"}, {'I', "101101001101"}, {'J', "101011001101"},
    {'K', "110101010011"}, {'L', "101101010011"}, {'M', "110110101001"}, {'N', "101011010011"},
    {'O', "110101101001"}, {'P', "101101101001"}, {'Q', "101010110011"}, {'R', "110101011001"},
    {'S', "101101011001"}, {'T', "101011011001"}, {'U', "110010101011"}, {'V', "100110101011"},
    {'W', "110011010101"}, {'X', "100101101011"}, {'Y', "110010110101"}, {'Z', "100110110101"},
    {'-', "100101011011"}, {'.', "110010101101"}, {' ', "100110101101"}, {'$', "100100100101"},
    {'/', "100100101001"}, {'+', "100101001001"}, {'%', "101001001001"}, {'*', "100101101101"},
};
// The same pattern as the asterisk entry above, which is what Code 39 uses as its start and stop
// character.
constexpr char kCode39StartStop[] = "100101101101";

// Code 128 patterns by value; value v < 95 is the character 32 + v in set B.
constexpr std::array<const char*, 106> kCode128 = {
    "11011001100", "11001101100", "11001100110", "10010011000", "10010001100", "10001001100", "10011001000",
    "10011000100", "10001100100", "11001001000", "11001000100", "11000100100", "10110011100", "10011011100",
    "10011001110", "10111001100", "10011101100", "10011100110", "11001110010", "11001011100", "11001001110",
    "11011100100", "11001110100", "11101101110", "11101001100", "11100101100", "11100100110", "11101100100",
    "11100110100", "11100110010", "11011011000", "11011000110", "11000110110", "10100011000", "10001011000",
    "10001000110", "10110001000", "10001101000", "10001100010", "11010001000", "11000101000", "11000100010",
    "10110111000", "10110001110", "10001101110", "10111011000", "10111000110", "10001110110", "11101110110",
    "11010001110", "11000101110", "11011101000", "11011100010", "11011101110", "11101011000", "11101000110",
    "11100010110", "11101101000", "11101100010", "11100011010", "11101111010", "11001000010", "11110001010",
    "10100110000", "10100001100", "10010110000", "10010000110", "10000101100", "10000100110", "10110010000",
    "10110000100", "10011010000", "10011000010", "10000110100", "10000110010", "11000010010", "11001010000",
    "11110111010", "11000010100", "10001111010", "10100111100", "10010111100", "10010011110", "10111100100",
    "10011110100", "10011110010", "11110100100", "11110010100", "11110010010", "11011011110", "11011110110",
    "11110110110", "10101111000", "10100011110", "10001011110", "10111101000", "10111100010", "11110101000",
    "11110100010", "10111011110", "10111101110", "11101011110", "11110101110", "11010000100", "11010010000",
    "11010011100"};
constexpr int kCode128SetBCharacters = 95;
// Serves both as the index of the start pattern and as the first term of the checksum.
constexpr int kCode128StartB = 104;
// Thirteen modules, two more than the other patterns, because it ends with the closing bar.
constexpr char kCode128Stop[] = "1100011101011";

const char* code39Pattern(char c) {
    for (const auto& e : kCode39)
        if (e.character == c) return e.pattern;
    return nullptr;
}

// The UTF-16 code units of UTF-8 text; a malformed sequence stands for U+FFFD.
std::u16string utf16Units(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        // The top bits of the first byte tell how many bytes follow; -1 marks a byte that cannot
        // begin a character.
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        // These defaults cover every failure: one replacement character is written and only one
        // byte is skipped, so decoding resumes at the very next byte. A text cut off after E2 82
        // therefore yields two replacements.
        char32_t cp = 0xFFFD;
        size_t length = 1;
        if (extra == 0) {
            cp = lead;
        } else if (extra > 0 && i + size_t(extra) < text.size()) {
            // The mask keeps the payload bits of the first byte: 1F, 0F or 07 for one, two or
            // three following bytes. For C3 A9 this gives 3, and the loop makes it 3 shifted by
            // six plus 29 hex, which is E9.
            char32_t v = lead & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra && ok; ++k) {
                const uint8_t b = uint8_t(text[i + size_t(k)]);
                ok = (b & 0xC0) == 0x80;
                v = (v << 6) | (b & 0x3F);
            }
            if (ok) {
                cp = v;
                length = size_t(extra) + 1;
            }
        }
        if (cp >= 0x10000) {
            // Beyond FFFF a character needs two units, each carrying ten bits. U+1F600 leaves F600
            // here and becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += length;
    }
    return out;
}

// Writes exactly two digits and ignores anything above the low eight bits.
void appendHexByte(std::string& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[(value >> 4) & 0xF]);
    out.push_back(kDigits[value & 0xF]);
}

// Writes a 16-bit number low byte first: 384 is 0180 hex and goes out as 8001.
void appendWidth(std::string& out, int width) {
    appendHexByte(out, unsigned(width) & 0xFF);
    appendHexByte(out, (unsigned(width) >> 8) & 0xFF);
}

// The checks both raster forms share; empty when the image can be printed.
std::string imageError(const media::Bitmap& image) {
    if (image.width() > kPrinterDots) return kErrorImageWidth;
    // Four bytes are needed per pixel. darkPixels indexes the data without checking, so this test
    // has to come first.
    if (image.bytes().size() < size_t(image.width()) * size_t(image.height()) * 4) return kErrorImageData;
    return {};
}

// One dark flag per pixel, row by row.
std::vector<uint8_t> darkPixels(const media::Bitmap& image, int threshold) {
    const auto& px = image.bytes();
    const size_t n = size_t(image.width()) * size_t(image.height());
    std::vector<uint8_t> dark(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &px[i * 4];
        const int mean = (int(p[0]) + int(p[1]) + int(p[2])) / 3;
        // The comparison is strict: with a threshold of 150 a mean of 149 prints and 150 does not.
        // A threshold of 0 prints nothing.
        dark[i] = p[3] >= kOpaqueAlpha && mean < threshold;
    }
    return dark;
}

}  // namespace

// --- Bar codes ---

std::string EmvDevice_PrinterUtility::getBarcodeCommand(const fnd::Dictionary& barcode) {
    const fnd::Value& heightValue = barcode["barcodeHeight"];
    const int height = heightValue.isNilOrNull() ? kDefaultBarcodeHeight : heightValue.intValue();
    const std::string type = barcode["barcodeType"].stringValue();
    const std::string text = barcode["barcodeDataString"].stringValue();
    std::string bits;
    if (type == "128") bits = asciiStringToBitString_Code128(text, "B");
    else if (type == "39") bits = asciiStringToBitString_Code39(text);
    else return kErrorBarcodeType;
    const std::string data = bitStringToByteString(bits);
    // Both encoders always emit at least their start and stop patterns, so empty data here means
    // that the code is wider than the paper.
    if (data.empty()) return kErrorLength;
    // Counts whole bytes, including the padding of the last one. Seven Code 39 characters make 124
    // modules or 372 dots, sent as 47 bytes and announced as 376.
    const int dots = int(data.size() / 2) * 8;
    std::string out = "1D6B21";
    appendHexByte(out, unsigned(height) & 0xFF);
    appendWidth(out, dots);
    out += data;
    out += "0A";
    return out;
}

std::string EmvDevice_PrinterUtility::asciiStringToBitString_Code39(const std::string& text) {
    // The two zeros are the gap after each character. With n encoded characters the result has 14n
    // + 26 modules, so 25 characters (376) still fit the paper and 26 (390) do not.
    std::string bits = std::string(kCode39StartStop) + "00";
    for (char c : text) {
        // A character outside the table, such as a lower-case letter, is left out without an
        // error.
        if (const char* pattern = code39Pattern(c)) {
            bits += pattern;
            bits += "00";
        }
    }
    return bits + kCode39StartStop;
}

std::string EmvDevice_PrinterUtility::asciiStringToBitString_Code128(const std::string& text, const std::string& /*codeSet*/) {
    long long sum = kCode128StartB;
    std::string body;
    long long position = 0;
    for (char16_t unit : utf16Units(text)) {
        ++position;
        const int value = int(unit) - 32;
        // Control characters, DEL and everything beyond ASCII have no set B value and get no
        // pattern.
        if (value < 0 || value >= kCode128SetBCharacters) continue;
        body += kCode128[size_t(value)];
        sum += value * position;
    }
    // The remainder is at most 102, so the check symbol can never be a start pattern. For the text
    // AB the sum is 104 + 33 + 2 × 34 = 205, which gives check value 102.
    return std::string(kCode128[kCode128StartB]) + body + kCode128[size_t(sum % 103)] + kCode128Stop;
}

std::string EmvDevice_PrinterUtility::bitStringToByteString(const std::string& bits) {
    std::string modules;
    for (char c : bits)
        if (c != ' ') modules.push_back(c);
    const size_t count = modules.size();
    // Picks how many dots each module gets. 128 modules at three dots fill 384 exactly; 14 Code
    // 128 characters make 189 modules, or 378 dots at two each.
    const size_t widen = count <= 128 ? 3 : count <= 189 ? 2 : 1;
    const size_t dots = count * widen;
    if (dots > size_t(kPrinterDots)) return {};
    std::string out;
    unsigned byte = 0;
    size_t filled = 0;
    for (char module : modules) {
        for (size_t k = 0; k < widen; ++k) {
            byte = (byte << 1) | (module == '1' ? 1u : 0u);
            if (++filled == 8) {
                appendHexByte(out, byte);
                byte = 0;
                filled = 0;
            }
        }
    }
    // The leftover bits move to the high end, so the padding prints as blank space on the right.
    if (filled > 0) appendHexByte(out, byte << (8 - filled));
    return out;
}

fnd::Dictionary EmvDevice_PrinterUtility::getCode39_BitMap() {
    fnd::Dictionary map;
    for (const auto& e : kCode39) map.set(std::string(1, e.character), e.pattern);
    return map;
}

fnd::Dictionary EmvDevice_PrinterUtility::getCode128_BitMap_SetB() {
    fnd::Dictionary map;
    // The keys run from the space (32) to the tilde (126).
    for (int v = 0; v < kCode128SetBCharacters; ++v) map.set(std::string(1, char(32 + v)), kCode128[size_t(v)]);
    return map;
}

fnd::Dictionary EmvDevice_PrinterUtility::getCode128_Value_SetB() {
    fnd::Dictionary map;
    for (int v = 0; v < kCode128SetBCharacters; ++v) map.set(std::string(1, char(32 + v)), v);
    return map;
}

// --- Raster images ---

std::string EmvDevice_PrinterUtility::getImageCommand(const media::Bitmap& image, int threshold) {
    if (std::string error = imageError(image); !error.empty()) return error;
    const int w = image.width();
    const int h = image.height();
    const std::vector<uint8_t> dark = darkPixels(image, threshold);
    // Rounds up, so 20 rows take three bands.
    const int bands = (h + 7) / 8;
    std::string out;
    out.reserve(size_t(bands) * (size_t(w) * 2 + 14));
    for (int band = 0; band < bands; ++band) {
        out += "1B2A00";
        appendWidth(out, w);
        for (int x = 0; x < w; ++x) {
            unsigned column = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int y = band * 8 + bit;
                // The top row of a band is the highest bit: dark pixels in the first and last row
                // give 81. Testing y first keeps the last band from reading past the image, and
                // its missing rows stay blank.
                if (y < h && dark[size_t(y) * size_t(w) + size_t(x)]) column |= 0x80u >> bit;
            }
            appendHexByte(out, column);
        }
        out += "0A";
    }
    return out;
}

std::string EmvDevice_PrinterUtility::getImageCommandWithCompression(const media::Bitmap& image, int threshold) {
    if (std::string error = imageError(image); !error.empty()) return error;
    const int w = image.width();
    const int h = image.height();
    const std::vector<uint8_t> dark = darkPixels(image, threshold);
    std::string out;
    auto appendRun = [&out](int length) {
        if (length < 256) {
            appendHexByte(out, unsigned(length));
        } else {
            // Writes 255, then a run of length zero in the other colour, so the remainder keeps
            // the original colour. A run of 300 becomes FF 00 2D.
            out += "FF00";
            appendHexByte(out, unsigned(length - 255));
        }
    };
    for (int y = 0; y < h; ++y) {
        out += "1B2A43";
        appendWidth(out, w);
        const uint8_t* row = &dark[size_t(y) * size_t(w)];
        // Each row is taken to begin with a light run, since the runs carry no colour of their
        // own. A row starting dark therefore opens with 00: three dark and five light pixels give
        // 00 03 05.
        bool runIsDark = false;
        int run = 0;
        for (int x = 0; x < w; ++x) {
            if (bool(row[x]) != runIsDark) {
                appendRun(run);
                runIsDark = !runIsDark;
                run = 0;
            }
            ++run;
        }
        // The loop writes a run only when the colour changes, so the last one is still pending
        // here.
        if (run > 0) appendRun(run);
        out += "0A";
    }
    return out;
}

std::string EmvDevice_PrinterUtility::getImageCommand(const media::Bitmap& image) {
    // Unlike the overload with a threshold, which writes bands of eight rows, this one uses the
    // run-length form.
    return getImageCommandWithCompression(image, kDefaultThreshold);
}

// --- Text ---

std::string EmvDevice_PrinterUtility::getUnicodeCommand(const std::string& text) {
    std::string body;
    for (char16_t unit : utf16Units(text)) {
        // Units go out high byte first, while the length field below is low byte first.
        appendHexByte(body, unsigned(unit) >> 8);
        appendHexByte(body, unsigned(unit) & 0xFF);
    }
    std::string out = "1C55";
    // The length counts bytes, not characters, so it can only be written once the body is
    // complete. The text A gives 1C55, 0200 and 0041.
    appendWidth(out, int(body.size() / 2));
    return out + body;
}

}  // namespace zenta
