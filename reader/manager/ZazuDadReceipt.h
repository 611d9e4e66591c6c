#pragma once
// The sales receipt that the printing ZazuDad reader prints after an approved card payment: the receipt
// text (a JSON object of texts) and the cardholder's signature become one stream of printer commands. Texts
// are turned into printer commands by the reader library, which also turns the signature into a raster
// picture; this file lays the lines out.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"
#include "platform/ui/Image.h"

class ZazuDadReceipt {
public:
    // The reader library's printer commands, as hexadecimal text: one that prints a text, one that prints
    // a picture.
    struct Printer {
        std::function<std::string(const std::string& text)> unicodeCommand;
        std::function<std::string(const media::Bitmap& image)> imageCommand;
    };

    // The size in points the signature is redrawn at before it is printed.
    static constexpr int kSignatureWidth = 380;
    static constexpr int kSignatureHeight = 135;

    // The printer bytes of the receipt; empty when the text is not a JSON object.
    static fnd::Bytes getPrintData(std::string_view printJson, const ui::ImagePtr& signImage, const Printer& printer);
    // Same, with the signature already turned into the picture that is printed (or none).
    static fnd::Bytes getPrintData(std::string_view printJson, const std::optional<media::Bitmap>& signature,
                                   const Printer& printer);

    // A text value as it is printed: a missing value or one that is not a text is empty, an empty text "unkonwn".
    static std::string stringValue(const fnd::Value& value);
    // The separator line: 34 hyphen-minus characters.
    static std::string getLine();
    // Pairs of hexadecimal digits from the left, each one byte; an odd count gets a leading "0" first.
    // Nothing for text that is not hexadecimal.
    static fnd::Bytes hexStringToBytes(std::string_view hex);
    // The signature redrawn at 380 x 135 points (stretched), written as JPEG of quality 1.0 and read back;
    // nothing without a signature or when a step gives nothing.
    static std::optional<media::Bitmap> signaturePicture(const ui::ImagePtr& signImage);
    // The text without C0 control characters and DEL, so that a value cannot carry printer commands.
    static std::string printable(std::string_view text);
};
