/*
 * Checks and strips the format-61 envelope, then splits the data inside into named fields.
 * Validation works on hex text and hands back hex text, which is the form both splitters take.
 * Each splitter reads the field lengths from the head of the data and passes them, in the order
 * the fields lie, to one shared cutter that starts at byte 9.
 */
#include "reader/zenta/padswiper/ChipSwipe0_Format61.h"

#include <initializer_list>
#include <utility>

#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {
namespace {

// One field to cut: its key in the result, its length in bytes, and whether the value is given as
// ASCII text instead of hex.
struct Field {
    const char* key;
    size_t length;
    bool isAscii = false;
};

// Cuts the fields one after another from `at`; a field that runs past the end keeps what is there.
fnd::Dictionary cutFields(const fnd::Bytes& bytes, size_t at, std::initializer_list<Field> fields,
                          std::string_view input) {
    fnd::Dictionary out;
    for (const Field& field : fields) {
        const size_t start = std::min(at, bytes.size());
        // Limiting the length to what remains avoids a read past the end. With 12 bytes, a field
        // of 8 at position 9 gets 3 bytes, and all later fields come out empty.
        const size_t end = start + std::min(field.length, bytes.size() - start);
        const std::string hex = GA_DataConversions::nsDataToHexString(fnd::ByteView(bytes).subspan(start, end - start));
        out.set(field.key, field.isAscii ? GA_DataConversions::hexStringToAscii(hex) : hex);
        at = end;
    }
    out.set("formatID", "61");
    out.set("finalMessage", std::string(input));
    return out;
}

}  // namespace

std::string ChipSwipe0_Format61::validateFormat61(std::string_view hex) {
    if (hex.size() < 10 || hex.substr(0, 4) != "FF61") return std::string(hex);
    // Offsets now count from the 61: length at 2, data at 6.
    const std::string_view r = hex.substr(2);
    const size_t length = GA_DataConversions::hexStringToInt(r.substr(2, 4));
    // For FF610002ABCD plus a checksum, length is 2 and dataEnd 10, so r needs 12 characters.
    const size_t dataEnd = 6 + 2 * length;
    if (r.size() < dataEnd + 2) return kInvalidChecksum;
    // The CRC runs from the 61 to the data's last byte, so bytes after the checksum change nothing.
    const fnd::Bytes covered = GA_DataConversions::hexStringToBytes(r.substr(0, dataEnd));
    const uint8_t checksum = GA_DataConversions::hexStringToUnsignedChar(r.substr(dataEnd, 2));
    if (!GA_DataConversions::isChecksumValid_Crc8(covered, checksum)) return kInvalidChecksum;
    return std::string(r.substr(6, 2 * length));
}

std::optional<fnd::Dictionary> ChipSwipe0_Format61::decodeFID61_EMV(std::string_view hex) {
    const fnd::Bytes b = GA_DataConversions::hexStringToBytes(hex);
    if (b.size() < 10) return std::nullopt;
    // The card data length takes two bytes, high byte first: 01 2C gives 300. The other lengths
    // are single bytes, at most 255.
    const size_t cardData = (size_t(b[3]) << 8) | b[4];
    const size_t cardRandom = b[5], panRandom = b[6], ksn = b[7], pan = b[8];
    // The KSN and the encrypted PAN come before the PAN random number, whatever order the lengths take.
    return cutFields(b, 9,
                     {{"encCardData", cardData},
                      {"encCardRandomNumber", cardRandom},
                      {"ksn", ksn},
                      {"encPan", pan},
                      {"encPanRandomNumber", panRandom},
                      {"panSequenceNumber", 3, true},
                      {"expiryDate", 4, true},
                      {"macData", 4},
                      {"macRandomNumber", 4}},
                     hex);
}

std::optional<fnd::Dictionary> ChipSwipe0_Format61::decodeFID61_Track(std::string_view hex) {
    const fnd::Bytes b = GA_DataConversions::hexStringToBytes(hex);
    // Nine bytes are just the head with its six lengths at 3 to 8; such input is accepted and
    // gives empty fields.
    if (b.size() < 9) return std::nullopt;
    return cutFields(b, 9,
                     {{"encTrack1", b[3]},
                      {"encTrack2", b[4]},
                      {"encTrack3", b[5]},
                      {"randomNumber", b[6]},
                      {"ksn", b[7]},
                      {"PAN", b[8], true},
                      {"expiryDate", 4, true},
                      {"macData", 4},
                      {"macRandomNumber", 4}},
                     hex);
}

}  // namespace zenta
