/*
 * Lays a receipt out as a list of line records and flattens them into one stream of printer bytes.
 * getPrintData parses the JSON, lines() builds the records in print order, and a loop writes for
 * each one its line feeds, then its setting commands, then its content. Settings carry over from
 * one record to the next, so the order of the records matters. Nothing is kept between calls.
 */
#include "reader/manager/ZazuDadReceipt.h"

#include <vector>

#include "platform/foundation/Json.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/ImageCodec.h"

namespace {

// Printer commands as the reader takes them (hexadecimal text).
constexpr const char* kInit = "1B40";
constexpr const char* kStart = "1B3D01";
constexpr const char* kEnd = "1B3D02";
constexpr const char* kLineFeed = "0A";
constexpr const char* kCentre = "1B6101";
constexpr const char* kLeft = "1B6100";
constexpr const char* kBold = "1B4501";
constexpr const char* kPlain = "1B4500";
constexpr const char* kDouble = "1D2111";
constexpr const char* kTriple = "1D2122";
constexpr const char* kNormal = "1D2100";
constexpr const char* kCaption = "1C284102003001";

constexpr double kSignatureJpegQuality = 1.0;

// One line of the receipt: line feeds before it, the commands that set it up, and what it prints. The
// separator is marked as such, so no text is ever sent to the printer unconverted.
struct Line {
    enum class Content { None, Text, Separator, Bytes };
    // The feeds come before the content, so a printed line is ended by the record after it.
    int breaks = 0;
    // Null, here and in the next two fields, sends no command and leaves the printer as an earlier
    // line set it.
    const char* align = nullptr;
    const char* font = nullptr;
    const char* bold = nullptr;
    Content content = Content::None;
    std::string text;
    fnd::Bytes bytes;
};

Line text(const char* align, const char* font, const char* bold, std::string content) {
    return Line{2, align, font, bold, Line::Content::Text, std::move(content), {}};
}
Line separator(int breaks, const char* align, const char* font, const char* bold) {
    return Line{breaks, align, font, bold, Line::Content::Separator, {}, {}};
}

void append(fnd::Bytes& out, fnd::ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void appendCommand(fnd::Bytes& out, const char* hex) {
    if (hex) append(out, ZazuDadReceipt::hexStringToBytes(hex));
}

std::vector<Line> lines(const fnd::Value& receipt, const std::optional<media::Bitmap>& signature,
                        const ZazuDadReceipt::Printer& printer) {
    // A missing entry gives an empty text, and its line still takes up its feeds. A missing amount
    // thus prints as "RMB:" alone.
    auto value = [&](const char* key) { return ZazuDadReceipt::stringValue(receipt[key]); };
    std::vector<Line> out{
        text(kCentre, kDouble, kBold, value("title")),
        separator(2, kCentre, kDouble, kPlain),
        text(kLeft, kCaption, kPlain, "终端编号(TERMINAL NO):"),
        text(kLeft, kDouble, kBold, value("psamNo")),
        text(kLeft, kCaption, kPlain, "卡号(CARD NO):"),
        text(kLeft, kDouble, kBold, value("cardNo")),
        text(kLeft, kCaption, kPlain, "交易类型:"),
        text(kLeft, kCaption, kBold, value("type")),
        text(kLeft, kCaption, kPlain, "凭证号(REF.NO):"),
        text(kLeft, kDouble, kBold, value("transLogo")),
        text(kLeft, kCaption, kPlain, "日期/时间(DATE/TIME):"),
        text(kLeft, kDouble, kBold, value("date")),
        text(kLeft, kCaption, kPlain, "金额(AMOUNT):"),
        text(kLeft, kTriple, kBold, "RMB:" + value("amount")),
        separator(2, kCentre, kDouble, kPlain),
        Line{1, kLeft, kCaption, kPlain, Line::Content::Text, "持卡人签名：", {}},
        Line{1, kLeft, kCaption, kPlain, Line::Content::Text, "CARD HOLDER SIGNATURE", {}},
    };
    if (signature) {
        // No bold command: the picture keeps the bold state of the line before it.
        out.push_back(Line{2, kCentre, kDouble, nullptr, Line::Content::Bytes, {},
                           ZazuDadReceipt::hexStringToBytes(printer.imageCommand(*signature))});
        out.push_back(separator(2, kCentre, kDouble, kPlain));
    } else {
        // Without a picture, six feeds instead of two leave blank paper under the signature
        // caption.
        out.push_back(separator(6, kCentre, kDouble, kPlain));
    }
    out.push_back(Line{1, kCentre, kNormal, kPlain, Line::Content::Text, "请妥善保管好销售单", {}});
    // Prints nothing itself: its five feeds end the last text and move the paper on.
    out.push_back(Line{5, nullptr, nullptr, nullptr, Line::Content::None, {}, {}});
    return out;
}

}  // namespace

std::string ZazuDadReceipt::stringValue(const fnd::Value& value) {
    const std::string* text = value.text();
    if (!text) return {};
    return text->empty() ? "unkonwn" : *text;
}

std::string ZazuDadReceipt::getLine() { return std::string(34, '-'); }

fnd::Bytes ZazuDadReceipt::hexStringToBytes(std::string_view hex) {
    // The added "0" shifts the pairs: "1B4" becomes "01B4" and gives the bytes 01 B4.
    std::string even = hex.size() % 2 ? "0" + std::string(hex) : std::string(hex);
    return fnd::fromHex(even).value_or(fnd::Bytes{});
}

std::string ZazuDadReceipt::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
        // fail the test, which would strip the Chinese characters out of UTF-8 text.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) out.push_back(c);
    }
    return out;
}

std::optional<media::Bitmap> ZazuDadReceipt::signaturePicture(const ui::ImagePtr& signImage) {
    if (!signImage) return std::nullopt;
    const auto source = signImage->bitmap();
    if (!source || source->empty()) return std::nullopt;
    media::BitmapContext context(kSignatureWidth, kSignatureHeight, 1);
    if (!context.valid()) return std::nullopt;
    // The source's proportions are not kept: a 760 x 270 picture is halved evenly, while a 380 x
    // 270 one loses half its height and none of its width.
    context.draw(*source, {0, 0, double(kSignatureWidth), double(kSignatureHeight)});
    const fnd::Bytes jpeg = media::encodeJpeg(context.image(), kSignatureJpegQuality);
    if (jpeg.empty()) return std::nullopt;
    auto picture = media::decodeJpeg(jpeg);
    if (!picture || picture->empty()) return std::nullopt;
    return picture;
}

fnd::Bytes ZazuDadReceipt::getPrintData(std::string_view printJson, const ui::ImagePtr& signImage,
                                        const Printer& printer) {
    const auto receipt = fnd::Json::read(printJson);
    if (!receipt || !receipt->isDictionary()) return {};
    // The parse above only saves converting the signature for a text that will be refused; the
    // other overload parses again to read the fields.
    return getPrintData(printJson, signaturePicture(signImage), printer);
}

fnd::Bytes ZazuDadReceipt::getPrintData(std::string_view printJson, const std::optional<media::Bitmap>& signature,
                                        const Printer& printer) {
    const auto receipt = fnd::Json::read(printJson);
    if (!receipt || !receipt->isDictionary()) return {};
    fnd::Bytes out;
    appendCommand(out, kInit);
    appendCommand(out, kStart);
    for (const Line& line : lines(*receipt, signature, printer)) {
        for (int i = 0; i < line.breaks; ++i) appendCommand(out, kLineFeed);
        appendCommand(out, line.align);
        appendCommand(out, line.font);
        appendCommand(out, line.bold);
        switch (line.content) {
        case Line::Content::None:
            break;
        case Line::Content::Separator:
            // The hyphens go out as plain bytes, 34 times 0x2D, without passing through
            // unicodeCommand.
            append(out, fnd::view(getLine()));
            break;
        case Line::Content::Bytes:
            append(out, line.bytes);
            break;
        case Line::Content::Text:
            // Control characters are taken out before the library sees the text. If its answer is
            // not hexadecimal, nothing is appended and the line keeps just its feeds and settings.
            append(out, hexStringToBytes(printer.unicodeCommand(printable(line.text))));
            break;
        }
    }
    appendCommand(out, kEnd);
    return out;
}
