/*
 * Builds the text that represents a card read for each reader type: a marker from one table, then
 * the reader's data, in some formats preceded by length counts. The result pairs that text with a
 * PIN field, which is filled only for types whose table row says the PIN is in the card data. The
 * builders share no mutable state and can be called in any order. Those that parse or count their
 * input return nothing when it doesn't fit the format, while the plain ones just prefix what they
 * are given.
 */
#include "reader/manager/CardInfoString.h"

#include <array>

#include "platform/foundation/Format.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace {

struct MarkerRow {
    POSType type;
    const char* stripe;  // nullptr: no stripe data
    const char* chip;    // nullptr: no chip data
    bool pinInCardData;
};

// The builders below dereference marker() unchecked for the types they accept, so removing a row
// or nulling a marker they use would dereference an empty optional.
constexpr std::array<MarkerRow, 12> kMarkers{{
    {1, "FF00", nullptr, false},
    {2, "FE00", "FE00", true},
    {3, "FD00", "FD00", true},
    {4, "FF", nullptr, false},
    {5, "FF", nullptr, false},
    {6, "FF", "FC", false},
    {21, "FB", "FA", true},
    {22, "FF", "FC", false},
    {23, "FB00", "FA00", true},
    {24, "FB00", "FA00", true},
    {25, "FB00", "FA00", true},
    {26, "FB", "FA", true},
}};

const MarkerRow* rowOf(POSType type) {
    for (const MarkerRow& row : kMarkers)
        if (row.type == type) return &row;
    return nullptr;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Empty text passes, so optional parts may be blank; isHexBytes adds the non-empty check.
bool isHexText(std::string_view text) {
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (fnd::hexDigitValue(c) < 0) return false;
    return true;
}

// A missing key and a value that isn't text both come back as nothing, so callers need one check.
std::optional<std::string> textOf(const fnd::Dictionary& dict, std::string_view key) {
    const fnd::Value* value = dict.find(key);
    if (!value || !value->isText()) return std::nullopt;
    return value->stringValue();
}

}  // namespace

std::optional<std::string> CardInfoString::marker(POSType type, bool chip) {
    const MarkerRow* row = rowOf(type);
    const char* text = row ? (chip ? row->chip : row->stripe) : nullptr;
    if (!text) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> CardInfoString::pinField(POSType type) {
    const MarkerRow* row = rowOf(type);
    if (!row || !row->pinInCardData) return std::nullopt;
    return std::string(kPinInCardData);
}

// `digits` is a minimum width, not a limit: 300 hex characters with 4 digits give "0096", but a
// count that is too large widens the field. Callers must bound the size first.
std::string CardInfoString::byteCount(std::string_view hex, int digits, bool upperCase) {
    return fnd::format(upperCase ? "%0*zX" : "%0*zx", digits, hex.size() / 2);
}

std::string CardInfoString::hexOfCharacters(std::string_view text) {
    return zenta::GA_DataConversions::asciiStringToHexString(text);
}

std::optional<CardInfo> CardInfoString::zentaStripe(POSType type, const fnd::Dictionary& card) {
    if (type != 4 && type != 6 && type != 21 && type != 22 && type != 26) return std::nullopt;
    auto finalMessage = textOf(card, "finalMessage");
    if (!finalMessage) return std::nullopt;
    return CardInfo{*marker(type, false) + *finalMessage, pinField(type)};
}

std::optional<CardInfo> CardInfoString::zentaChip(POSType type, std::string_view onlineTlv) {
    return zentaChip(type, onlineTlv, [](const std::string& tlv) { return zenta::GA_DataConversions::decodeTlv(tlv); });
}

std::optional<CardInfo> CardInfoString::zentaChip(POSType type, std::string_view onlineTlv,
                                                  const TlvDecoder& decodeTlv) {
    const bool descends = type == 6 || type == 21 || type == 26;
    if (!descends && type != 22) return std::nullopt;
    fnd::Dictionary tlv = decodeTlv(std::string(onlineTlv));
    if (descends) {
        // Without a text value under "70" the outer dictionary stays in use, so data that isn't
        // nested is still read.
        if (auto inner = textOf(tlv, "70")) tlv = decodeTlv(*inner);
    }
    // Type 6 descends like 21 and 26 but takes its data from "finalMessage", as type 22 does.
    const bool onReader = type == 21 || type == 26;
    auto data = textOf(tlv, onReader ? "DF41" : "finalMessage");
    if (!data) return std::nullopt;
    return CardInfo{*marker(type, true) + *data, pinField(type)};
}

CardInfo CardInfoString::poseeyStripe(std::string_view encryptTrack) {
    return CardInfo{*marker(5, false) + std::string(encryptTrack), pinField(5)};
}

CardInfo CardInfoString::v50(bool chip, std::string_view value) {
    return CardInfo{asciiUpper(*marker(25, chip) + std::string(value)), pinField(25)};
}

CardInfo CardInfoString::zf200(std::string cardInfo) { return CardInfo{std::move(cardInfo), pinField(23)}; }

bool CardInfoString::isHexBytes(std::string_view text) { return !text.empty() && isHexText(text); }

bool CardInfoString::isCountedZf200(std::string_view cardInfo) {
    constexpr size_t kHead = 8;
    // The size test comes first because substr throws when it starts past the end. The two
    // literals must match the row for type 23, and the comparison is case-sensitive.
    if (cardInfo.size() < kHead || (cardInfo.substr(0, 4) != "FA00" && cardInfo.substr(0, 4) != "FB00")) return false;
    const std::string_view count = cardInfo.substr(4, 4), data = cardInfo.substr(kHead);
    if (!isHexText(count) || !isHexText(data)) return false;
    size_t bytes = 0;
    for (char c : count) bytes = bytes * 16 + size_t(fnd::hexDigitValue(c));
    // "FB000002ABCD" passes: the count 0002 equals four data characters halved. "FA000000" passes
    // too, with a count of zero and no data.
    return bytes == data.size() / 2;
}

std::optional<CardInfo> CardInfoString::corvaStripe(const CorvaSwipe& swipe) {
    for (const std::string* text : {&swipe.encTracks, &swipe.randomNumber, &swipe.ksn, &swipe.mac})
        if (!isHexText(*text)) return std::nullopt;
    // The lower bound stops the unsigned subtraction of 48 below from wrapping. The upper bounds
    // keep both counts within two hex digits: 558 characters give (558 - 48) / 2 = 255, "ff".
    if (swipe.encTracks.size() < 48 || swipe.encTracks.size() > 48 + 2 * 0xFF || swipe.cardNumber.size() > 0xFF)
        return std::nullopt;
    std::string body = "0018" + fnd::format("%02zx", (swipe.encTracks.size() - 48) / 2) + "0412" +
                       fnd::format("%02zx", swipe.cardNumber.size()) + swipe.encTracks + swipe.randomNumber +
                       swipe.ksn + hexOfCharacters(swipe.cardNumber) + hexOfCharacters(swipe.expiryDate) + swipe.mac;
    // Keeps the total within the four digits byteCount writes next.
    if (body.size() / 2 > 0xFFFF) return std::nullopt;
    return CardInfo{*marker(1, false) + byteCount(body, 4, false) + body, pinField(1)};
}

std::optional<CardInfo> CardInfoString::corvaRaw(POSType type, fnd::ByteView reply) {
    // Four header bytes, class, code, status, the two-byte data length, the data and one final byte.
    constexpr size_t kHead = 7, kFrame = kHead + 2 + 1;
    // The length is checked before the two size bytes are indexed. A 15-byte reply must announce
    // 15 - 10 = 5 data bytes.
    if (reply.size() < kFrame || (size_t(reply[kHead]) << 8 | reply[kHead + 1]) != reply.size() - kFrame)
        return std::nullopt;
    // Every type other than 2 is handled as type 3, for the marker and the PIN field alike.
    const POSType markerType = type == 2 ? 2 : 3;
    // Keeps the two length bytes and the data but drops the final byte: for 15 bytes, seven are
    // taken from offset 7.
    return CardInfo{asciiUpper(*marker(markerType, false) + fnd::toHex(reply.subspan(kHead, reply.size() - kHead - 1))),
                    pinField(markerType)};
}

namespace {

// A byte count written with `digits` hexadecimal digits, nothing when it is negative or does not fit.
std::optional<std::string> countText(int64_t count, int digits) {
    // Two digits allow 0 to 255; 256 is refused rather than widening the field and shifting all
    // that follows.
    if (count < 0 || count >= (int64_t(1) << (4 * digits))) return std::nullopt;
    return fnd::format("%0*llX", digits, static_cast<unsigned long long>(count));
}

}  // namespace

std::optional<CardInfo> CardInfoString::corvaBle(const CorvaBle& read) {
    const auto hex = [](fnd::ByteView bytes) { return fnd::toHex(bytes); };
    // Signed on purpose: subtracting from a short field goes negative, which countText refuses,
    // where an unsigned size would wrap.
    const auto size = [](fnd::ByteView bytes) { return int64_t(bytes.size()); };
    std::optional<std::string> lead, innerCount, pinCount = countText(size(read.pinBlock), 2);
    std::string middle;
    if (!read.chip) {
        // 68 bytes of tracks give 68 - 28 = 40, written "28"; fewer than 28 bytes end the build.
        lead = countText(size(read.tracks) - 28, 2);
        innerCount = countText(size(read.cardNo), 2);
        if (!lead || !innerCount) return std::nullopt;
        middle = "0018" + *lead + "0412" + *innerCount + hex(read.tracks) + hex(read.serial) + hex(read.psam) +
                 hex(read.cardNo);
    } else {
        lead = countText(size(read.icData) - 4, 4);
        innerCount = countText(size(read.encCardNo) - 4, 2);
        if (!lead || !innerCount) return std::nullopt;
        // A sequence byte 01 becomes the characters "001" before conversion; an absent sequence
        // adds nothing, not even a placeholder.
        const std::string sequence = read.cardSeq.empty() ? "" : hexOfCharacters("0" + hex(read.cardSeq));
        middle = *lead + "040412" + *innerCount + hex(read.icData) + hex(read.serial) + hex(read.psam) +
                 hex(read.encCardNo) + sequence;
    }
    // An empty PIN block is valid and counts as "00"; only one over 255 bytes fails here.
    if (!pinCount) return std::nullopt;
    const std::string body = middle + *pinCount + hex(read.pinBlock) + hex(read.expiry) + hex(read.mac);
    // Counts everything after itself, including the PIN block, expiry and MAC, so it can only be
    // computed once the body is complete.
    const auto total = countText(int64_t(body.size() / 2), 4);
    if (!total) return std::nullopt;
    return CardInfo{*marker(24, read.chip) + *total + body, pinField(24)};
}
