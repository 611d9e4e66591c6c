/*
 * Turns the raw fields of a gift record into what the gift screens show. The status functions and
 * the picture of the pack read the record through textOf, so a missing or oddly typed field
 * becomes an empty text; the rest are stateless helpers for dates, masking, greeting length and
 * pictures.
 */
#include "features/mall/gifts/GiftBagRecord.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"

namespace gifts {

std::string textOf(const GiftBagRecord& record, std::string_view key) {
    const fnd::Value& value = record[std::string(key)];
    return value.isText() || value.isNumber() ? value.stringValue() : std::string();
}

std::string statusText(const GiftBagRecord& record) {
    switch (fnd::text::intValue(textOf(record, "status"))) {
        case 0:
        case 1:
            return "未打开";
        case 2:
            return "已打开";
        case 3:
            return "已入账";
        default:
            return {};
    }
}

bool isOpened(const GiftBagRecord& record) {
    const std::string status = textOf(record, "status");
    return status == "2" || status == "3";
}

std::string logoName(const GiftBagRecord& record) { return isOpened(record) ? "giftLogoOpen" : "giftLogo"; }

std::string subString(std::string_view number) {
    if (number.size() < 7) return std::string(number);
    // In "0121212" the piece is "1212", which already matches at the second character, so the
    // result is "0****12".
    const std::string_view piece = number.substr(3, 4);
    std::string masked;
    size_t at = 0;
    while (at < number.size()) {
        if (number.compare(at, piece.size(), piece) == 0) {
            masked += "****";
            at += piece.size();
        } else {
            masked += number[at++];
        }
    }
    return masked;
}

std::string dateText(std::string_view text) {
    const auto date = fnd::DateFormatter::posix("yyyyMMdd").parse(text);
    return date ? fnd::DateFormatter::posix("yyyy-MM-dd").format(*date) : std::string();
}

int compareDate(std::string_view first, std::string_view second) {
    const auto format = fnd::DateFormatter::posix("yyyy-MM-dd");
    const auto a = format.parse(first);
    const auto b = format.parse(second);
    if (!a || !b || *a == *b) return 0;
    return *a > *b ? -1 : 1;
}

std::string cutToUnits(std::string_view text, size_t units) {
    size_t used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length of the UTF-8 character. Four-byte characters take two
        // UTF-16 units, so with 69 of 70 units used such a character is left out.
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t width = bytes == 4 ? 2 : 1;
        if (used + width > units) break;
        used += width;
        at += bytes;
    }
    // A sequence cut off at the end of the text can carry the position past it, hence the min.
    return std::string(text.substr(0, std::min(at, text.size())));
}

ui::ImagePtr picture(const std::string& name, ui::Size size) {
    if (auto image = ui::Image::named(name)) return image;
    return ui::Image::make(name, size);
}

std::optional<std::string> detailPictureName(const GiftBagRecord& record) {
    const fnd::Value& id = record["giftpicid"];
    const fnd::Value& words = record["sendworid"];
    if (id.isNilOrNull() || words.isNilOrNull()) return std::nullopt;
    // sendworid only has to be present; giftpicid 0 gives "image1".
    return "image" + std::to_string(int64_t(id.intValue()) + 1);
}

}  // namespace gifts
