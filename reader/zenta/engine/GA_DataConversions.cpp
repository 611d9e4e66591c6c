/*
 * Turns the hexadecimal text a reader exchanges into bytes, numbers and TLV dictionaries, and back
 * again. Text parsers first reduce their input to one character per UTF-16 unit and then read
 * digits leniently, so malformed input gives a default or partial result rather than an error. The
 * TLV readers convert text to bytes, let forEachTlvElement split them and store tag and value as
 * hexadecimal text; decodeTlv and filterTlv build on those dictionaries. Constant tables supply
 * the tag names, the permitted object list tags and the currency minor units. The check-byte tests
 * compare a computed byte with a received one.
 */
#include "reader/zenta/engine/GA_DataConversions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/engine/GA_Checksums.h"

namespace zenta {

namespace {

constexpr char kLogTag[] = "GA_GenericAudioController";

int hexValue(char c) { return fnd::hexDigitValue(c); }

// The value of the leading hexadecimal digits of a piece, or nothing when it starts with none.
std::optional<uint32_t> leadingHex(std::string_view piece) {
    // Held in 64 bits so that a text longer than eight digits can be noticed and saturated instead
    // of wrapping.
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : piece) {
        int v = hexValue(c);
        // Reading stops at the first character that is no digit, so "1Z" gives 1 while "Z1" gives
        // nothing, even though a digit follows.
        if (v < 0) break;
        // The cap lies above the 32-bit range, so an oversized value stays recognisable while the
        // next multiplication by 16 still fits in 64 bits. Nine digits such as "123456789"
        // therefore end as 0xFFFFFFFF below.
        value = std::min<uint64_t>(value * 16 + uint64_t(v), 0x1FFFFFFFFULL);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFULL));
}

// Hexadecimal, digit and bit texts are read one character (UTF-16 unit) at a time, as the other text
// helpers count. A text outside ASCII is read as one '?' per unit, which is no digit of any kind, so that
// pairs and positions stay those of its characters rather than of its UTF-8 bytes.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// The returned view points either at the caller's text or into storage, so storage must outlive it
// and stay unchanged while the view is used. Callers therefore declare their string before
// calling.
std::string_view oneCharPerUnit(std::string_view text, std::string& storage) {
    if (isAscii(text)) return text;
    storage.clear();
    for (char c : fnd::text::toValidUtf8(text)) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) {
            storage.push_back(c);
        } else if (b >= 0xF0) {
            storage.append("??");  // outside the BMP: two units
        } else if (b >= 0xC0) {
            // Lead bytes of two- and three-byte sequences stand for one unit. Continuation bytes,
            // 0x80 to 0xBF, match no branch and add nothing, because their lead byte has already
            // been counted.
            storage.push_back('?');
        }
    }
    return storage;
}

// Writes the high nibble first and always two digits, so 0x0A becomes "0A". Dropping the zero
// would shift every pair after it.
void appendHexByte(std::string& out, uint8_t b) {
    static const char* digits = "0123456789ABCDEF";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}


// One row from name to tag. Several names may share a tag, as batchKsn and reversalKsn share C3,
// so the table cannot simply be turned round to find a name from a tag.
struct NamedTag {
    const char* name;
    const char* tag;
};

// The reader's private tags under readable names; a repeated name maps to the same tag each time.
const NamedTag kCustomTags[] = {
    {"onlineMessageKsn", "C0"},
    {"onlinePinKsn", "C1"},
    {"encOnlineMessage", "C2"},
    {"batchKsn", "C3"},
    {"reversalKsn", "C3"},
    {"maskedPAN", "C4"},
    {"encBatchMessage", "C5"},
    {"encReversalMessage", "C6"},
    {"track2EqKsn", "C7"},
    {"encTrack2Eq", "C8"},
    {"encPAN", "C9"},
    {"encTrack2EqRandomNumber", "CA"},
    {"finalMessage", "CB"},
    {"commandResult", "CC"},
    {"encryptionMethod", "CD"},
    {"epb", "CE"},
    {"encTrack1", "D0"},
    {"encTrack2", "D1"},
    {"encTrack3", "D2"},
    {"productID", "D3"},
    {"packetFormat", "D4"},
    {"applicationVersion", "D5"},
    {"bootLoaderVersion", "D6"},
    {"firmwareVersion", "D7"},
    {"uid", "D8"},
    {"batteryLevel", "D9"},
    {"isCharging", "DA"},
    {"isUsbConnected", "DB"},
    {"pinKsn", "DF05"},
    {"emvKsn", "DF06"},
    {"trackKsn", "DF07"},
    {"macKsn", "DF08"},
    {"hardwareVersion", "DF12"},
    {"payloadMac", "DC"},
    {"sessionToken", "DD"},
    {"statusResult", "DE"},
    {"firstSubsidiaryAccountNumber", "DF00"},
    {"secondSubsidiaryAccountNumber", "DF01"},
    {"fullPAN", "DF03"},
    {"terminalTime", "DF04"},
    {"pinKsn", "DF05"},
    {"emvKsn", "DF06"},
    {"trackKsn", "DF07"},
    {"macKsn", "DF08"},
    {"paddingAndCrc", "DF09"},
    {"DOL", "DF0A"},
    {"cardMac", "DF0B"},
    {"cardDataMacAlgorithmIdAndMacDOL", "DF0C"},
    {"messageID", "DF0D"},
    {"checkCardMode", "DF0E"},
    {"coprocessorBootloaderVersion", "DF0F"},
    {"coprocessorVersion", "DF10"},
    {"Coprocessor Application version", "DF11"},
    {"hardwareVersion", "DF12"},
    {"iccAtr", "DF13"},
    {"c-apdu", "DF14"},
    {"R-APDU", "DF15"},
    {"NFC ATR", "DF16"},
    {"NFC C-APDU", "DF17"},
    {"NFC R-APDU", "DF18"},
    {"Number of Receipt", "DF19"},
    {"Print option - Reprint", "DF1A"},
    {"Receipt Index", "DF1B"},
    {"Receipt Content", "DF1C"},
    {"Initial vector for encryption", "DF1D"},
    {"Raw Data for encryption", "DF1E"},
    {"cryptogram", "DF1F"},
    {"emvOption", "DF20"},
    {"orderID", "DF21"},
    {"Display text option", "DF22"},
    {"autoSelectApplication", "DF23"},
    {"applicationIndex", "DF24"},
    {"VendorID", "DF25"},
    {"Flash config data", "DF26"},
    {"applicationNameList", "DF27"},
    {"pinBlock", "DF28"},
    {"Referral result", "DF29"},
    {"transactionResult", "DF2A"},
    {"TARVO C-APDU", "DF2B"},
    {"TARVO R-APDU", "DF2C"},
    {"Phone number", "DF2D"},
    {"OTA Data", "DF2F"},
    {"OTA Response", "DF30"},
    {"csn", "DF31"},
    {"currencySymbolBitmap", "DF32"},
    {"NFC Pooling Data", "DF33"},
    {"cancelCommand", "DF34"},
    {"cancelResult", "DF35"},
    {"triggerDisplayText", "DF36"},
    {"VendorToken", "DF37"},
    {"userTokenData", "DF38"},
    {"maxDeviceTransmitBlockSize", "DF39"},
    {"maxDeviceReceiveBlockSize", "DF3A"},
    {"selectApplicationRetry", "DF3E"},
    {"ApduLength", "DF43"},
    {"PaddingMethod", "DF44"},
    {"", "DF47"},
    {"RequireAmountConfirm", "DF48"},
    {"", "DF4A"},
    {"", "DF4B"},
    {"checkCardStatus", "DF50"},
    {"pinEntryStatus", "DF51"},
    {"printStatus", "DF52"},
    {"checkCardTimeout", "DF60"},
    {"pinEntryTimeout", "DF61"},
    {"receiptTimeout", "DF62"},
    {"noPaperTimeout", "DF63"},
    {"selectApplicationTimeout", "DF64"},
    {"setAmountTimeout", "DF65"},
    {"phoneNumberEntryTimeout", "DF66"},
    {"onlineProcessTimeout", "DF67"},
    {"finalConfirmTimeout", "DF68"},
    {"emvFlowTlvData", "DF3B"},
    {"emvBatchTlvData", "DF3C"},
    {"emvReversalTlvData", "DF3D"},
    {"amount", "9F02"},
    {"cashback", "9F03"},
    {"currencyCode", "5F2A"},
    {"currencyExponent", "5F36"},
    {"transactionType", "9C"},
    {"CAPK_location", "DF824A"},
    {"CAPK_rid", "DF824B"},
    {"CAPK_expiryDate", "DF824C"},
    {"CAPK_exponent", "DF824D"},
    {"CAPK_modulus", "DF824E"},
    {"CAPK_checksum", "DF824F"},
    {"CAPK_size", "DF8250"},
    {"CAPK_index", "9F22"},
    {"encOnlineMessageTags", "DFDF02"},
    {"encBatchDataTags", "DFDF45"},
    {"encReversalDataTags", "DFDF46"},
    {"encPinKey_FID65", "DF8254"},
    {"encDataKey_FID65", "DF8255"},
    {"encMacKey_FID65", "DF8256"},
    {"Key Usage", "DF5A"},
    {"Encryption method", "DF5B"},
    {"encWorkingKey + KCV", "DF5C"},
    {"InstantCheckICC", "DF8206"},
};

// The tags a data object list may name.
const std::array<std::string_view, 50> kDolTags = {
    "4F",   "50",   "57",   "5A",   "82",   "84",   "89",   "8A",   "8E",   "95",   "99",   "9A",   "9B",
    "9C",   "5F20", "5F24", "5F25", "5F2A", "5F30", "5F34", "9F01", "9F02", "9F03", "9F06", "9F07", "9F09",
    "9F0D", "9F0E", "9F0F", "9F10", "9F12", "9F16", "9F1A", "9F1C", "9F1E", "9F21", "9F26", "9F27", "9F33",
    "9F34", "9F35", "9F36", "9F37", "9F39", "9F40", "9F41", "9F4E", "9F53", "9F5B", "9F15"};

// ISO 4217 numeric codes by number of minor units.
const int kMinorUnits0[] = {
108, 152, 174, 262, 324, 352, 392, 410, 548, 600, 646, 704, 800, 940, 950, 952, 953, 974, 990
};
const int kMinorUnits3[] = {
48, 368, 400, 414, 434, 512, 788
};
// Codes are written without their leading zeros, since a literal such as 012 would be read as
// octal. No code stands in more than one of the three tables, so the order in which they are
// searched does not affect the answer.
const int kMinorUnits2[] = {
8, 12, 32, 36, 44, 50, 51, 52, 60, 64, 68, 72, 84, 90, 96, 104, 116, 124, 132, 136, 144, 156, 170, 
188, 191, 192, 203, 208, 214, 222, 230, 232, 238, 242, 270, 292, 320, 328, 332, 340, 344, 348, 356, 
360, 364, 376, 388, 398, 404, 408, 417, 418, 422, 426, 428, 430, 440, 446, 454, 458, 462, 478, 480, 
484, 496, 498, 504, 516, 524, 532, 533, 554, 558, 566, 578, 586, 590, 598, 604, 608, 634, 643, 654, 
678, 682, 690, 694, 702, 706, 710, 728, 748, 752, 756, 760, 764, 776, 780, 784, 807, 818, 826, 834, 
840, 858, 860, 882, 886, 901, 931, 932, 934, 936, 937, 938, 941, 943, 944, 946, 947, 948, 949, 951, 
967, 968, 969, 970, 971, 972, 973, 975, 976, 977, 978, 979, 980, 981, 984, 985, 986, 997, 998
};

// A linear search, so the tables need not be kept sorted.
bool inTable(const int* begin, const int* end, int code) { return std::find(begin, end, code) != end; }

std::string hexText(fnd::ByteView bytes) { return fnd::toHex(bytes); }

// Shared by the dictionary readers. Format 0 stores the value alone, format 1 the complete
// element; another format is refused before any byte is read. The walk runs in dictionary mode, so
// elements ahead of a truncated one are kept and the truncated one is left out.
fnd::Dictionary readTlv(fnd::ByteView data, int format) {
    fnd::Dictionary out;
    if (format != 0 && format != 1) return out;
    forEachTlvElement(data, false, [&](const TlvElement& e) {
        // The span from start to end covers tag, length and value, so format 1 keeps the length
        // bytes exactly as they were received.
        fnd::ByteView shown = format == 0 ? e.value : data.subspan(e.start, e.end - e.start);
        out.set(hexText(e.tag), hexText(shown));
    });
    return out;
}

// Adds a second entry under a readable name and leaves the one under the tag in place. When the
// tag is absent nothing is added, so a caller can tell a missing field from an empty one.
void copyIfPresent(fnd::Dictionary& dict, std::string_view tag, std::string name) {
    if (const fnd::Value* v = dict.find(tag)) {
        // The value is copied out first because v points into the dictionary that the next line
        // changes.
        fnd::Value copy = *v;
        dict.set(std::move(name), std::move(copy));
    }
}

}  // namespace

// --- Hexadecimal, characters and integers ---

fnd::Bytes GA_DataConversions::hexStringToBytes(std::string_view text) {
    // Well-formed hexadecimal text (the usual case) reads straight through.
    if (auto exact = fnd::fromHex(text)) return std::move(*exact);
    // Reached only when the strict parse refuses the text. Both strings live until the end of the
    // method because text may become a view into either of them.
    std::string units;
    text = oneCharPerUnit(text, units);
    std::string padded;
    if (text.size() % 2 != 0) {
        padded.reserve(text.size() + 1);
        // The zero goes in front so that the last digits stay paired: "ABC" is read as 0A BC, not
        // AB C0.
        padded.push_back('0');
        padded.append(text);
        text = padded;
    }
    fnd::Bytes out;
    out.reserve(text.size() / 2);
    // Carries the last good byte over a pair that does not start with a digit: "12ZZ34" gives 12
    // 12 34. The output thus keeps one byte per pair, and later bytes keep their positions.
    uint8_t previous = 0;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        if (auto v = leadingHex(text.substr(i, 2))) previous = uint8_t(*v);
        out.push_back(previous);
    }
    return out;
}

uint8_t GA_DataConversions::hexStringToUnsignedChar(std::string_view text) {
    fnd::Bytes bytes = hexStringToBytes(text);
    // Only the first byte counts, and it is taken after padding: "ABC" gives 0x0A.
    return bytes.empty() ? 0 : bytes[0];
}

fnd::Bytes GA_DataConversions::hexStringToUnsignedCharArray(std::string_view text) { return hexStringToBytes(text); }

// Reads one number from the leading digits instead of going pair by pair: "12G4" gives 0x12. More
// than 32 bits of digits saturate at 0xFFFFFFFF.
uint32_t GA_DataConversions::hexStringToInt(std::string_view text) {
    std::string units;
    text = oneCharPerUnit(text, units);
    std::string padded;
    if (text.size() % 2 != 0) {
        padded = "0";
        padded.append(text);
        text = padded;
    }
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) at += 2;
    // A text without leading digits gives 0, which a caller cannot tell from a text that really
    // holds zero.
    return leadingHex(text.substr(at)).value_or(0);
}

std::string GA_DataConversions::nsDataToHexString(fnd::ByteView bytes) { return hexText(bytes); }

std::string GA_DataConversions::convertUnsignedCharArrayToString(const uint8_t* bytes, int dataLength) {
    // The length is tested before the cast, since a negative int would turn into a huge size_t.
    if (bytes == nullptr || dataLength <= 0) return "";
    return hexText(fnd::ByteView(bytes, size_t(dataLength)));
}

std::string GA_DataConversions::asciiStringToHexString(std::string_view text) {
    // One byte per UTF-16 unit: the unit's low byte.
    std::string out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        // The lead byte tells how many continuation bytes follow. A stray continuation byte falls
        // through to 0 and is taken as a character of its own.
        size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (i + extra >= text.size()) extra = 0;  // a truncated sequence counts its lead byte alone
        // The mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. C3 A9 becomes 0xE9 and is written as "E9"; E2 82 AC becomes 0x20AC,
        // of which only "AC" is written.
        uint32_t cp = extra ? (lead & (0x3Fu >> extra)) : lead;
        for (size_t k = 1; k <= extra; ++k) cp = cp << 6 | (uint8_t(text[i + k]) & 0x3F);
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits the code point into its UTF-16 surrogate pair and writes the low byte of each
            // half. U+1F600 becomes D83D DE00 and so gives "3D00".
            cp -= 0x10000;
            appendHexByte(out, uint8_t(0xD800 | (cp >> 10)));
            appendHexByte(out, uint8_t(0xDC00 | (cp & 0x3FF)));
        } else {
            appendHexByte(out, uint8_t(cp));
        }
    }
    return out;
}

// Less forgiving than hexStringToBytes: an odd last character is dropped rather than padded, so
// "414" gives "A", and a pair without a leading digit counts as 0 rather than repeating the byte
// before it.
std::string GA_DataConversions::hexStringToAscii(std::string_view text) {
    std::string units;
    text = oneCharPerUnit(text, units);
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        uint8_t b = uint8_t(leadingHex(text.substr(i, 2)).value_or(0));
        // Bytes above 0x7F are not ASCII: they are kept as the Latin-1 character so the text stays valid.
        fnd::text::appendUtf8(out, b);
    }
    return out;
}

std::vector<std::string> GA_DataConversions::splitHexStringIntoXbyteArray(std::string_view text, int splitSize) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    // Without a usable size the whole text comes back as one piece; a step of zero would keep the
    // loops below from advancing.
    if (splitSize <= 0) {
        pieces.emplace_back(text);
        return pieces;
    }
    // The size counts bytes, and each byte takes two characters. With splitSize 2, "AABBCCDDEE"
    // gives "AABB", "CCDD" and a shorter last piece "EE".
    const size_t piece = size_t(splitSize) * 2;
    if (!isAscii(text)) {  // pieces of characters, not of UTF-8 bytes
        const size_t length = fnd::text::utf16Length(text);
        for (size_t at = 0; at < length; at += piece) pieces.push_back(fnd::text::substring(text, at, piece));
        return pieces;
    }
    for (size_t at = 0; at < text.size(); at += piece) pieces.emplace_back(text.substr(at, piece));
    return pieces;
}

// High byte first, keeping only the low 16 bits: 300 gives 01 2C, 0x12345 gives 23 45, and -1
// gives FF FF.
fnd::Bytes GA_DataConversions::convertIntTo2ByteData(int value) {
    return fnd::Bytes{uint8_t((unsigned(value) >> 8) & 0xFF), uint8_t(unsigned(value) & 0xFF)};
}

std::string GA_DataConversions::convertIntTo2ByteString(int value) { return hexText(convertIntTo2ByteData(value)); }

// Each decimal digit becomes a whole byte, so "12" gives "0102", not "12". Another character still
// takes its place, as "00".
std::string GA_DataConversions::convertIntToByteString_OneDigitToOneByte(std::string_view digits) {
    std::string units;
    digits = oneCharPerUnit(digits, units);
    std::string out;
    out.reserve(digits.size() * 2);
    for (char c : digits) appendHexByte(out, (c >= '0' && c <= '9') ? uint8_t(c - '0') : 0);
    return out;
}

// The first character is the most significant bit. A short text leaves the low bits clear, so
// "101" gives 0xA0; characters after the eighth are ignored, and anything but '1' counts as 0.
uint8_t GA_DataConversions::convertBitStringToUnsignedChar(std::string_view bits) {
    std::string units;
    bits = oneCharPerUnit(bits, units);
    uint8_t out = 0;
    for (size_t i = 0; i < 8 && i < bits.size(); ++i)
        if (bits[i] == '1') out |= uint8_t(0x80 >> i);
    return out;
}

// --- TLV ---

fnd::Dictionary GA_DataConversions::convertTlvHexStringToDict(std::string_view tlv) {
    return readTlv(hexStringToBytes(tlv), 0);
}

fnd::Dictionary GA_DataConversions::convertTlvDataToDict(fnd::ByteView tlv) { return readTlv(tlv, 0); }

fnd::Dictionary GA_DataConversions::convertTlvToDict(const fnd::Dictionary& holder) {
    const fnd::Bytes* bytes = holder["tlvData"].bytes();
    // An entry that yields no bytes gives an empty dictionary, the same result as TLV data without
    // elements.
    return bytes ? readTlv(*bytes, 0) : fnd::Dictionary{};
}

fnd::Dictionary GA_DataConversions::convertTlvUnsignedCharDataToDict(const uint8_t* tlv, int tlvLength) {
    return convertTlvUnsignedCharDataToDict(tlv, tlvLength, 0);
}

fnd::Dictionary GA_DataConversions::convertTlvUnsignedCharDataToDict(const uint8_t* tlv, int tlvLength,
                                                                      int returnDictFormat) {
    if (tlv == nullptr || tlvLength <= 0) return {};
    return readTlv(fnd::ByteView(tlv, size_t(tlvLength)), returnDictFormat);
}

// Gives each element a dictionary of its own, which keeps the input order and repeated tags that a
// single dictionary cannot represent. Array mode also lets a last element with a shortened value
// through.
fnd::Array GA_DataConversions::convertTlvHexStringToArrayOfDict(std::string_view tlv) {
    fnd::Array out;
    fnd::Bytes data = hexStringToBytes(tlv);
    forEachTlvElement(data, true, [&](const TlvElement& e) {
        fnd::Dictionary entry;
        entry.set(hexText(e.tag), hexText(e.value));
        out.emplace_back(std::move(entry));
    });
    return out;
}

// Writes tag, length and value for each entry in the dictionary's own order. Tags and values are
// copied as they stand, so they must already be hexadecimal text.
std::string GA_DataConversions::convertTlvDictToHexString(const fnd::Dictionary& tlv) {
    std::string out;
    for (const auto& [tag, value] : tlv) {
        const std::string text = value.stringValue();
        const size_t characters = text.size();
        const size_t n = characters / 2;
        out += tag;
        // The limits count characters, two to a byte: up to 255 characters is at most 127 bytes,
        // which fits the one-byte length form. From 256 characters the length needs the 81 prefix,
        // so 128 bytes are written as "8180".
        if (characters <= 255) {
            appendHexByte(out, uint8_t(n));
        } else if (characters <= 511) {
            out += "81";
            appendHexByte(out, uint8_t(n));
        } else if (characters <= 131071) {
            // 131071 characters is the last count whose half, 65535, fits in the two length bytes.
            out += "82";
            appendHexByte(out, uint8_t(n >> 8));
            appendHexByte(out, uint8_t(n & 0xFF));
        } else {
            // One oversized value discards the whole result, including elements already written,
            // so the caller never gets a partial list.
            fnd::Log::error(kLogTag, "GALog_TlvErr_2");
            return "";
        }
        out += text;
    }
    return out;
}

std::string GA_DataConversions::filterTlv(std::string_view tlv, const std::vector<std::string>& includeTags) {
    std::string out;
    fnd::Bytes data = hexStringToBytes(tlv);
    // Format 1 is used so that matching elements can be joined again without encoding their
    // lengths anew. The tags are compared as exact text with upper-case keys, so an included
    // "5f2a" matches nothing. The output follows the dictionary's order, not that of includeTags.
    fnd::Dictionary elements = readTlv(data, 1);
    for (const auto& [tag, element] : elements)
        if (std::find(includeTags.begin(), includeTags.end(), tag) != includeTags.end()) out += element.stringValue();
    return out;
}

fnd::Dictionary GA_DataConversions::convertTagArrayToDolData(const std::vector<std::string>& tags,
                                                             bool isRequireTagValidation) {
    // Every tag goes into dolString, even one reported as invalid, so a caller that asked for
    // validation must look at invalidTag before using the list. Tags "9f02" and "XX" give "9f02XX"
    // and "XX": the comparison ignores case, but both texts keep the caller's spelling.
    std::string dol, invalid;
    for (const auto& tag : tags) {
        dol += tag;
        if (!isRequireTagValidation) continue;
        const std::string upper = fnd::text::uppercase(tag);
        if (std::find(kDolTags.begin(), kDolTags.end(), upper) == kDolTags.end()) {
            if (!invalid.empty()) invalid += ",";
            invalid += tag;
        }
    }
    fnd::Dictionary out;
    out.set("dolString", dol);
    out.set("invalidTag", invalid);
    return out;
}

// Adds readable names beside the raw tags. These names are written out here rather than taken from
// kCustomTags, and some differ: CC is serviceCode here but commandResult in that table. A change
// to one place does not reach the other.
fnd::Dictionary GA_DataConversions::decodeTlv(std::string_view tlv) {
    fnd::Dictionary dict = convertTlvHexStringToDict(tlv);
    copyIfPresent(dict, "C0", "onlineMessageKsn");
    copyIfPresent(dict, "C1", "onlinePinKsn");
    copyIfPresent(dict, "C2", "encOnlineMessage");
    if (const fnd::Value* pan = dict.find("C4")) {
        std::string masked = pan->stringValue();
        // An odd number of digits is filled up with one F to make whole bytes; that filler is
        // removed, so "123F" becomes "123".
        if (masked.size() >= 2 && masked.back() == 'F') masked.pop_back();
        dict.set("maskedPAN", masked);
    }
    // C3 carries the serial number for either message, so its name depends on which of C5 and C6
    // is present. With both, the same value is stored under both names.
    const bool batch = dict.contains("C5"), reversal = dict.contains("C6");
    if (batch) {
        copyIfPresent(dict, "C5", "encBatchMessage");
        copyIfPresent(dict, "C3", "batchKsn");
    }
    if (reversal) {
        copyIfPresent(dict, "C6", "encReversalMessage");
        copyIfPresent(dict, "C3", "reversalKsn");
    }
    // With neither message present, C3 cannot be assigned to one, and its raw entry is removed as
    // well.
    if (!batch && !reversal) dict.remove("C3");
    copyIfPresent(dict, "C7", "track2EqKsn");
    copyIfPresent(dict, "C8", "encTrack2Eq");
    copyIfPresent(dict, "C9", "encPAN");
    copyIfPresent(dict, "CA", "encTrack2EqRandomNumber");
    copyIfPresent(dict, "CB", "finalMessage");
    if (const fnd::Value* code = dict.find("CC")) {
        std::string serviceCode = code->stringValue();
        // A service code has three digits but arrives in two bytes; the fourth character is
        // dropped, so "2010" becomes "201".
        if (serviceCode.size() == 4) serviceCode.resize(3);
        dict.set("serviceCode", serviceCode);
    }
    copyIfPresent(dict, "CD", "mac");
    // Writes the same name as the line above, so the order matters: when CD and DF0B are both
    // present, the value of DF0B is the one that remains.
    copyIfPresent(dict, "DF0B", "mac");
    copyIfPresent(dict, "CE", "macKsn");
    copyIfPresent(dict, "DF8203", "encWorkingKey");
    copyIfPresent(dict, "DF8204", "accountSelected");
    return dict;
}

fnd::Dictionary GA_DataConversions::getCustomTagDict() {
    fnd::Dictionary out;
    for (const auto& entry : kCustomTags) out.set(entry.name, entry.tag);
    return out;
}

// --- Other ---

int GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(int code) {
    if (inTable(std::begin(kMinorUnits0), std::end(kMinorUnits0), code)) return 0;
    if (inTable(std::begin(kMinorUnits3), std::end(kMinorUnits3), code)) return 3;
    if (inTable(std::begin(kMinorUnits2), std::end(kMinorUnits2), code)) return 2;
    // Unknown codes give -1, which callers must keep apart from the valid answer 0. For example
    // 392 gives 0, 414 gives 3 and 840 gives 2.
    return -1;
}

bool GA_DataConversions::isChecksumValid_Crc8(fnd::ByteView bytes, uint8_t cChecksum) {
    return GA_getCRC8_CCITT(bytes) == cChecksum;
}

uint8_t GA_DataConversions::CalculateCrc8(fnd::ByteView bytes) { return GA_getCRC8_CCITT(bytes); }

bool GA_DataConversions::validateSpCrc(fnd::ByteView frame) {
    // This test must come first: for an empty frame, size() - 1 below would wrap round and back()
    // would have no byte to read.
    if (frame.empty()) return true;
    if (GA_getSpecialCheckByte(frame.first(frame.size() - 1)) == frame.back()) return true;
    fnd::Log::error(kLogTag, "GALog_CHSF");
    return false;
}

bool GA_DataConversions::isValidSubstringRange(int length, int fromIdx, int subLength) {
    // The sum is formed in 64 bits so that a large start plus a large length cannot overflow int.
    // With length 5, start 3 and two characters pass, while start 5 is refused even for zero
    // characters.
    return fromIdx < length && int64_t(fromIdx) + int64_t(subLength) <= int64_t(length);
}

bool GA_DataConversions::isContainString(std::optional<std::string_view> text, std::string_view containString) {
    // A missing text contains nothing, not even an empty part. GA_isDeviceNameAccepted relies on
    // this to turn away a reader without a name once it compares filter texts.
    return text && fnd::text::contains(*text, containString);
}

int GA_DataConversions::indexOf(std::string_view part, std::optional<std::string_view> originalString) {
    if (!originalString) return -1;
    fnd::text::Range r = fnd::text::find(*originalString, part);
    // The result -1 covers both a part that is not found and a missing text.
    return r.found() ? int(r.location) : -1;
}

// Counts by removing every occurrence and dividing the lost length by the length of the part:
// "abcabc" without "bc" shrinks from 6 to 2, so the count is 2. All lengths are in UTF-16 units,
// which keeps the division exact for text outside ASCII.
int GA_DataConversions::countOccurencesOfString(std::string_view text, std::string_view searchString) {
    const size_t partLength = fnd::text::utf16Length(searchString);
    // An empty part would otherwise lead to a division by zero.
    if (partLength == 0) return 0;
    const size_t removed = fnd::text::utf16Length(text) - fnd::text::utf16Length(fnd::text::replaceAll(text, searchString, ""));
    return int(removed / partLength);
}

// Tests the characters only and does not parse a number: "1.2.3" and the empty text pass, while
// "-5" and "1 000" fail. A caller that needs a real number must check further.
bool GA_DataConversions::isNumeric(std::optional<std::string_view> text) {
    if (!text) return false;
    return std::all_of(text->begin(), text->end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace zenta
