#pragma once
// The conversions every ZENTA reader controller shares: hexadecimal text and bytes, small integers to byte
// fields, BER-TLV text to dictionaries and back, the data object list, the reader's named result tags, the
// currency minor units, string tests and the check-byte tests of reply frames. Stateless; the engine
// facade and the utility controller offer them as their own operations.
//
// TLV dictionaries map the tag's upper-case hexadecimal text to the value's upper-case hexadecimal text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta {

// One element of TLV bytes as the reader lays it out: views into the input, no copies.
struct TlvElement {
    fnd::ByteView tag;
    fnd::ByteView value;
    size_t start = 0;  // offset of the tag's first byte
    size_t end = 0;    // offset just past the value
};

// Walks TLV bytes with the reader's rules (see the .cpp). In dictionary mode a truncated element is not
// reported and ends the walk; in array mode it is reported with the bytes that are there. Calls
// visit(const TlvElement&) for each element; returns the number of elements reported.
template <class Visit>
size_t forEachTlvElement(fnd::ByteView data, bool arrayMode, Visit&& visit);

class GA_DataConversions {
public:
    // --- Hexadecimal, characters and integers ---
    // Odd length gets a "0" in front; each pair's leading hexadecimal digits count ("1Z" → 01); a pair
    // with none repeats the byte before it (0 for the first).
    static fnd::Bytes hexStringToBytes(std::string_view text);
    static uint8_t hexStringToUnsignedChar(std::string_view text);  // 0 for the empty text
    static fnd::Bytes hexStringToUnsignedCharArray(std::string_view text);
    static uint32_t hexStringToInt(std::string_view text);
    static std::string nsDataToHexString(fnd::ByteView bytes);
    static std::string convertUnsignedCharArrayToString(const uint8_t* bytes, int dataLength);
    static std::string asciiStringToHexString(std::string_view text);
    static std::string hexStringToAscii(std::string_view text);
    static std::vector<std::string> splitHexStringIntoXbyteArray(std::string_view text, int splitSize);
    static fnd::Bytes convertIntTo2ByteData(int value);
    static std::string convertIntTo2ByteString(int value);
    static std::string convertIntToByteString_OneDigitToOneByte(std::string_view digits);
    static uint8_t convertBitStringToUnsignedChar(std::string_view bits);

    // --- TLV ---
    static fnd::Dictionary convertTlvHexStringToDict(std::string_view tlv);
    static fnd::Dictionary convertTlvDataToDict(fnd::ByteView tlv);
    // A dictionary whose "tlvData" holds TLV bytes.
    static fnd::Dictionary convertTlvToDict(const fnd::Dictionary& holder);
    static fnd::Dictionary convertTlvUnsignedCharDataToDict(const uint8_t* tlv, int tlvLength);
    // Format 0: tag → value; 1: tag → whole element; any other: empty.
    static fnd::Dictionary convertTlvUnsignedCharDataToDict(const uint8_t* tlv, int tlvLength, int returnDictFormat);
    static fnd::Array convertTlvHexStringToArrayOfDict(std::string_view tlv);
    static std::string convertTlvDictToHexString(const fnd::Dictionary& tlv);
    static std::string filterTlv(std::string_view tlv, const std::vector<std::string>& includeTags);
    static fnd::Dictionary convertTagArrayToDolData(const std::vector<std::string>& tags, bool isRequireTagValidation);
    static fnd::Dictionary decodeTlv(std::string_view tlv);
    static fnd::Dictionary getCustomTagDict();

    // --- Other ---
    static int getCurrencyMinorUnitByCurrencyCode(int currencyCode);
    static bool isChecksumValid_Crc8(fnd::ByteView bytes, uint8_t cChecksum);
    static uint8_t CalculateCrc8(fnd::ByteView bytes);
    // A frame whose last byte is its special check byte; the empty frame is valid.
    static bool validateSpCrc(fnd::ByteView frame);
    static bool isValidSubstringRange(int length, int fromIdx, int subLength);
    // "No text" (nullopt) gives NO / -1 / NO.
    static bool isContainString(std::optional<std::string_view> text, std::string_view containString);
    static int indexOf(std::string_view part, std::optional<std::string_view> originalString);
    static int countOccurencesOfString(std::string_view text, std::string_view searchString);
    static bool isNumeric(std::optional<std::string_view> text);
};

// --- implementation of the template walker ---

template <class Visit>
size_t forEachTlvElement(fnd::ByteView data, bool arrayMode, Visit&& visit) {
    const size_t n = data.size();
    size_t at = 0, reported = 0;
    while (at < n) {
        const size_t start = at;
        // Tag: one byte, or more when its low five bits are all set.
        size_t tagEnd = at + 1;
        if ((data[at] & 0x1F) == 0x1F) {
            while (tagEnd < n) {
                const uint8_t b = data[tagEnd++];
                if (!(b & 0x80)) break;
            }
        }
        const fnd::ByteView tag = data.subspan(start, tagEnd - start);
        if (tag.size() == 1 && tag[0] == 0x00) break;
        at = tagEnd;
        if (at >= n) {
            if (arrayMode) {
                visit(TlvElement{tag, {}, start, at});
                ++reported;
            }
            break;
        }
        // Length: 0x82-style two bytes, 0x81-style one byte, anything else literal.
        const uint8_t lengthByte = data[at++];
        size_t length = lengthByte;
        if ((lengthByte & 0x80) && (lengthByte & 0x02)) {
            if (n - at < 2) break;
            length = size_t(data[at]) << 8 | data[at + 1];
            at += 2;
        } else if ((lengthByte & 0x80) && (lengthByte & 0x01)) {
            if (n - at < 1) break;
            length = data[at++];
        }
        if (n - at < length) {
            if (arrayMode) {
                visit(TlvElement{tag, data.subspan(at), start, n});
                ++reported;
            }
            break;
        }
        visit(TlvElement{tag, data.subspan(at, length), start, at + length});
        ++reported;
        at += length;
    }
    return reported;
}

}  // namespace zenta
