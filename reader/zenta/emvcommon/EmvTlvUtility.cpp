/*
 * Converts between the reader's TLV data and the records the rest of the program uses: device
 * information, encryption settings, CA keys, EMV reports, currency glyphs and battery level.
 * GA_DataConversions splits the hex text into dictionaries keyed by tag id, and the functions here
 * pick out known tags and rename or convert their values. They are free functions over constant
 * tables and keep no state between calls. Missing or unusable input mostly shows up as an empty or
 * absent result, so callers have to check for that.
 */
#include "reader/zenta/emvcommon/EmvTlvUtility.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta::EmvTlvUtility {

namespace {

using DC = GA_DataConversions;

// A missing tag and an empty value both come back as "", so code that must tell them apart asks
// contains or find first.
std::string textOf(const fnd::Dictionary& d, std::string_view key) {
    const fnd::Value* v = d.find(key);
    return v ? v->stringValue() : std::string();
}

// The value read as a decimal integer: optional sign and leading digits, 0 when there are none.
long long decimalIntValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Stops a long run of digits before it can overflow; the digits after that point are
        // ignored.
        if (value > (1LL << 40)) break;
    }
    return negative ? -value : value;
}

// YES when the decimal reading of the text has a non-zero low byte ("01" YES, "00" NO).
bool lowByteFlag(std::string_view text) { return (decimalIntValue(text) & 0xFF) != 0; }

// Entry i is the voltage that has to be exceeded to count as i percent. The search in
// batteryVoltageToPercentage stops at the first entry not exceeded, so the values must stay in
// ascending order.
constexpr std::array<double, 101> kVoltagePercentage = {
    3.397, 3.442, 3.475, 3.500, 3.518, 3.534, 3.546, 3.555, 3.565, 3.573,  //
    3.579, 3.584, 3.588, 3.596, 3.601, 3.605, 3.609, 3.613, 3.618, 3.621,  //
    3.626, 3.629, 3.634, 3.637, 3.641, 3.644, 3.648, 3.651, 3.654, 3.657,  //
    3.661, 3.663, 3.665, 3.669, 3.672, 3.675, 3.678, 3.681, 3.684, 3.688,  //
    3.692, 3.695, 3.698, 3.702, 3.706, 3.710, 3.714, 3.717, 3.721, 3.726,  //
    3.730, 3.734, 3.738, 3.743, 3.748, 3.753, 3.758, 3.763, 3.768, 3.773,  //
    3.778, 3.784, 3.787, 3.795, 3.801, 3.806, 3.812, 3.819, 3.823, 3.830,  //
    3.837, 3.843, 3.850, 3.856, 3.862, 3.869, 3.877, 3.884, 3.889, 3.899,  //
    3.907, 3.914, 3.922, 3.932, 3.940, 3.948, 3.955, 3.966, 3.975, 3.982,  //
    3.993, 4.002, 4.011, 4.022, 4.033, 4.043, 4.054, 4.066, 4.077, 4.092,  //
    4.110,
};

// The position is the index callers pass, so inserting an entry would renumber those after it. The
// declared size must match the list, because a missing entry would be a null pointer and could not
// become a string.
constexpr std::array<const char*, 39> kCurrencyGlyphs = {
    "0000E03F1002080204020402FC3F0000", "0000FC3F8420842084208420781F0000", "0000F00F081004200420042008100000",
    "0000FC3F0420042004200420F81F0000", "0000FC3F842084208420842004200000", "0000FC3F840084008400840004000000",
    "0000F81F0420042004220422081e0000", "0000FC3F8000800080008000FC3F0000", "0000042004200420FC3F042004200000",
    "000000180420042004200420FC1F0000", "0000FC3F800160011002080404380000", "0000FC3F002000200020002000200000",
    "0000FC3F0800100010000800FC3F0000", "0000FC3F2000400080000001FC3F0000", "0000F81F0420042004200420F81F0000",
    "0000FC3F840084008400840078000000", "0000F81F0410041004100410F82F0000", "0000FC3F0401040104030405F8380000",
    "000078108420842084208420081F0000", "0000040004000400FC3F040004000000", "0000FC3F0020002000200020FC3F0000",
    "0000FC0F0010002000200010FC0F0000", "0000FC3F0020003C00200020FC1F0000", "00003C3C40028000000140023C3C0000",
    "00003C0040008000803F40003C000000", "0000043C04220421842044203C200000", "00000000000000000000000000000000",
    "FE6700000010000030086008C0088007", "000070088810FC3F8810100F00000000", "00004001F81FFC3F442144214C301818",
    "00003603360FBE3DFEF1F6C036000000", "00000061F87FFC5F0C410C4118400000", "0000000E0018001000100018FC0F0000",
    "FC4F001800500018004E0060003C0000", "8002F80F8012F80F8012F80F80020000", "00001C056005803F803F60051C050000",
    "00000030000C0003C00030300C300000", "00000030003000000000000000000000", "00001C056005803F803F60051C050000",
};

// True for empty text, which is how getTlvData accepts an empty value; the tag is tested for
// emptiness separately. The cast is needed because isxdigit is undefined for negative char values.
bool isHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// --- Tag names ---

std::string getTagIdByTagName(std::string_view tagName) { return textOf(DC::getCustomTagDict(), tagName); }

// Searches the name table backwards, entry by entry. The comparison is exact, so the id must have
// the same letter case as the table, and an unknown id gives "".
std::string getTagNameByTagID(std::string_view tagID) {
    for (const auto& [name, id] : DC::getCustomTagDict())
        if (id.stringValue() == tagID) return name;
    return {};
}

fnd::Dictionary getTlvDictWithKeyName(const fnd::Dictionary& tlvByTagId) {
    fnd::Dictionary out;
    for (const auto& [id, value] : tlvByTagId) out.set(getTagNameByTagID(id), value);
    return out;
}

// --- TLV item ---

std::optional<fnd::Bytes> getTlvData(std::string_view tagID, const fnd::Value& value) {
    fnd::Bytes valueBytes;
    if (const std::string* text = value.text()) {
        std::string_view whole(*text);
        // An odd last digit is dropped before the check: "ABC" is encoded as the single byte AB.
        whole = whole.substr(0, whole.size() - whole.size() % 2);
        if (!isHexDigits(whole)) return std::nullopt;
        valueBytes = DC::hexStringToBytes(whole);
    } else if (const fnd::Bytes* bytes = value.bytes()) {
        valueBytes = *bytes;
    } else {
        return std::nullopt;
    }
    // The tag gets no such trimming: an odd or non-hex id refuses the whole item.
    if (tagID.empty() || tagID.size() % 2 != 0 || !isHexDigits(tagID)) return std::nullopt;
    const size_t n = valueBytes.size();
    if (n > 0xFFFF) return std::nullopt;
    fnd::Bytes out = DC::hexStringToBytes(tagID);
    // The length form depends on the size: 5 bytes take 05, 200 take 81 C8 and 300 take 82 01 2C.
    // Sizes beyond two length bytes were refused above.
    if (n <= 126) {
        out.push_back(uint8_t(n));
    } else if (n >= 128 && n <= 255) {
        out.push_back(0x81);
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n & 0xFF));
    }
    out.insert(out.end(), valueBytes.begin(), valueBytes.end());
    return out;
}

// --- Device information ---

fnd::Dictionary Utility_getDeviceInfoDict(const fnd::Dictionary& tlv) {
    fnd::Dictionary info;
    auto has = [&](std::string_view tag) { return tlv.contains(tag); };
    auto text = [&](std::string_view tag) { return DC::hexStringToAscii(textOf(tlv, tag)); };
    struct TextTag {
        const char* key;
        const char* tag;
        bool ascii;
    };
    // The flag selects the conversion: true turns the hex into characters, false copies the hex
    // text as it is. Tags the reader did not send leave their key out of the result.
    static constexpr TextTag kFirst[] = {
        {"hardwareVersion", "DF12", true},        {"productID", "D3", false},
        {"vendorID", "DF25", false},              {"formatID", "D4", true},
        {"applicationVersion", "D5", true},       {"bootLoaderVersion", "D6", true},
        {"firmwareVersion", "D7", true},          {"terminalSettingVersion", "DF5E", true},
        {"deviceSettingVersion", "DF5D", true},
    };
    for (const auto& t : kFirst)
        if (has(t.tag)) info.set(t.key, t.ascii ? text(t.tag) : textOf(tlv, t.tag));
    if (has("DF10")) {
        info.set("coprocessorVersion", text("DF10"));
        // D7 is reported a second time under this name, but only when the reader also reports a
        // coprocessor.
        if (has("D7")) info.set("mainProcessorVersion", text("D7"));
    }
    if (has("DF0F")) info.set("coprocessorBootloaderVersion", text("DF0F"));
    if (has("D9")) {
        const double raw = double(DC::hexStringToInt(textOf(tlv, "D9")));
        // Scales the raw reading to volts. For example 4800 hex is 18432, and 18432 / 4096 * 0.6 *
        // 69 / 47 gives 3.964, which the table turns into 86 percent.
        const double voltage = raw / 5.0 * 3.0 * std::ldexp(1.0, -12) * 69.0 / 47.0;
        char level[32];
        std::snprintf(level, sizeof level, "%.3f", voltage);
        info.set("batteryLevel", std::string(level));
        info.set("batteryPercentage", batteryVoltageToPercentage(level));
    }
    // Comes after D9 on purpose of order: a level sent as text replaces the computed one, and
    // DF8237 below in turn replaces the percentage worked out from either.
    if (has("DF8239")) {
        const std::string level = text("DF8239");
        info.set("batteryLevel", level);
        info.set("batteryPercentage", batteryVoltageToPercentage(level));
    }
    if (has("DF8237")) info.set("batteryPercentage", text("DF8237"));
    if (has("DA")) info.set("isCharging", lowByteFlag(textOf(tlv, "DA")));
    if (has("DB")) info.set("isUsbConnected", lowByteFlag(textOf(tlv, "DB")));
    if (has("DF40")) {
        const std::string tracks = textOf(tlv, "DF40");
        // One byte per track, so 010001 means tracks 1 and 3. With fewer than six digits all three
        // are reported as unsupported.
        const bool whole = tracks.size() >= 6;
        info.set("isSupportedTrack1", whole && lowByteFlag(tracks.substr(0, 2)));
        info.set("isSupportedTrack2", whole && lowByteFlag(tracks.substr(2, 2)));
        info.set("isSupportedTrack3", whole && lowByteFlag(tracks.substr(4, 2)));
    }
    if (has("DF3F")) info.set("isSupportedNfc", lowByteFlag(textOf(tlv, "DF3F")));
    static constexpr TextTag kLast[] = {
        {"pinKsn", "DF05", false}, {"emvKsn", "DF06", false}, {"trackKsn", "DF07", false},
        {"macKsn", "DF08", false}, {"csn", "DF31", false},    {"uid", "D8", false},
    };
    for (const auto& t : kLast)
        if (has(t.tag)) info.set(t.key, textOf(tlv, t.tag));
    return info;
}

// --- Encryption method ---

fnd::Dictionary getEncryptionMethodDict(std::string_view bits) {
    // Positions past the end read as 0, so a short or empty text still yields a full dictionary.
    auto bit = [&](size_t i) { return i < bits.size() && bits[i] == '1' ? 1 : 0; };
    auto group = [&](size_t from, size_t count) {
        int v = 0;
        for (size_t i = 0; i < count; ++i) v = (v << 1) | bit(from + i);
        return v;
    };
    // The twelve bits are, from the left, algorithm 3, mode 1, padding 2, key management 3, track
    // format 2 and track encoding 1. "001101010010" gives 13, 18, 6, 21, 25 and 28. Algorithm and
    // key management values above 3 share one code each, 16 and 23.
    const int algorithm = group(0, 3), keyManagement = group(6, 3);
    fnd::Dictionary d;
    d.set(kKey_EncryptionMethod_EncryptionAlgorithm, algorithm <= 3 ? 12 + algorithm : 16);
    d.set(kKey_EncryptionMethod_EncryptionMode, 17 + bit(3));
    d.set(kKey_EncryptionMethod_PaddingMethod, 5 + group(4, 2));
    d.set(kKey_EncryptionMethod_KeyManagement, keyManagement <= 3 ? 19 + keyManagement : 23);
    d.set(kKey_EncryptionMethod_TrackFormat, 24 + group(9, 2));
    d.set(kKey_EncryptionMethod_TrackEncoding, 28 + bit(11));
    return d;
}

std::string getEncryptionMethodTlv(const fnd::Dictionary& m) {
    auto v = [&](const char* key) { return m[key].intValue(); };
    int word = 0;
    // Appends a field at the low end, so the order of the calls below is the bit layout and must
    // match getEncryptionMethodDict. Codes not named in a call are written as 0, so 16 or 23 does
    // not survive a round trip.
    auto put = [&](int value, int width) { word = (word << width) | value; };
    const int algorithm = v(kKey_EncryptionMethod_EncryptionAlgorithm);
    put(algorithm >= 13 && algorithm <= 15 ? algorithm - 12 : 0, 3);
    put(v(kKey_EncryptionMethod_EncryptionMode) == 18 ? 1 : 0, 1);
    const int padding = v(kKey_EncryptionMethod_PaddingMethod);
    put(padding == 7 ? 2 : padding == 6 ? 1 : 0, 2);
    const int keyManagement = v(kKey_EncryptionMethod_KeyManagement);
    put(keyManagement >= 20 && keyManagement <= 22 ? keyManagement - 19 : 0, 3);
    const int trackFormat = v(kKey_EncryptionMethod_TrackFormat);
    put(trackFormat == 26 ? 2 : trackFormat == 25 ? 1 : 0, 2);
    put(v(kKey_EncryptionMethod_TrackEncoding) == 29 ? 1 : 0, 1);
    // Moves the twelve bits to the top of the two bytes: the example 13, 18, 6, 21, 25, 28 gives
    // 352, sent as "3520".
    word <<= 4;
    char out[8];
    std::snprintf(out, sizeof out, "%02X%02X", (word >> 8) & 0xFF, word & 0xFF);
    return out;
}

// --- CAPK and EMV report readers ---

fnd::Array CAPKUtility_getCAPKListArray(std::string_view tlvHex) {
    fnd::Array list;
    const fnd::Dictionary reply = DC::decodeTlv(tlvHex);
    const fnd::Value* items = reply.find("FF8241");
    if (!items) return list;
    for (const auto& item : DC::convertTlvHexStringToArrayOfDict(items->stringValue())) {
        const fnd::Dictionary* entry = item.dictionary();
        // An item without a usable entry still produces a key, with empty fields, so the list
        // stays as long as the reply.
        const fnd::Dictionary key = DC::decodeTlv(entry ? textOf(*entry, "FF8242") : std::string());
        auto capk = fnd::make<CAPK>();
        capk->setLocation(textOf(key, "DF824A"));
        capk->setRid(textOf(key, "DF824B"));
        capk->setIndex(textOf(key, "9F22"));
        // List entries carry location, RID and index only; the remaining fields are filled by the
        // detail function below.
        list.emplace_back(std::static_pointer_cast<fnd::Object>(capk));
    }
    return list;
}

std::shared_ptr<CAPK> CAPKUtility_getCAPKListDetailObject(std::string_view tlvHex) {
    const fnd::Array items = DC::convertTlvHexStringToArrayOfDict(tlvHex);
    // Null means no item could be read. When there are several, only the first is used.
    if (items.empty()) return nullptr;
    const fnd::Dictionary* first = items.front().dictionary();
    const fnd::Dictionary key = DC::decodeTlv(first ? textOf(*first, "FF8242") : std::string());
    auto capk = fnd::make<CAPK>();
    capk->setLocation(textOf(key, "DF824A"));
    capk->setRid(textOf(key, "DF824B"));
    capk->setIndex(textOf(key, "9F22"));
    capk->setExponent(textOf(key, "DF824D"));
    capk->setModulus(textOf(key, "DF824E"));
    capk->setChecksum(textOf(key, "DF824F"));
    capk->setSize(textOf(key, "DF8250"));
    return capk;
}

std::string CAPKUtility_findCAPKLocationString(std::string_view tlvHex) {
    if (tlvHex.empty()) return {};
    return textOf(DC::decodeTlv(tlvHex), "DF824A");
}

fnd::Dictionary EmvReportUtility_getEmvReportDict(std::string_view tlvHex) {
    fnd::Dictionary reports;
    for (const auto& item : DC::convertTlvHexStringToArrayOfDict(tlvHex)) {
        const fnd::Dictionary* entry = item.dictionary();
        if (!entry) continue;
        const fnd::Dictionary report = DC::decodeTlv(textOf(*entry, "FF8240"));
        const fnd::Value* index = report.find("DF24");
        const fnd::Value* aid = report.find("9F06");
        // Maps the report's index to its AID. A report lacking either one is left out.
        if (index && aid) reports.set(index->stringValue(), *aid);
    }
    return reports;
}

// --- Glyphs and battery ---

std::string getCurrencyCharacterHexString(int index) {
    if (index < 0 || index >= int(kCurrencyGlyphs.size())) return "NotFound";
    return kCurrencyGlyphs[size_t(index)];
}

std::string batteryVoltageToPercentage(std::string_view voltage) {
    if (!DC::isNumeric(voltage)) return "0";
    double v = 0;
    const auto [end, ec] = std::from_chars(voltage.data(), voltage.data() + voltage.size(), v);
    (void)end;
    if (ec != std::errc()) return "0";
    // Counts the entries the voltage exceeds; the percentage is one less. 3.450 exceeds two
    // entries and gives 1, anything above 4.110 exceeds all 101 and gives 100, and a voltage that
    // exceeds none stays at 0.
    size_t below = 0;
    while (below < kVoltagePercentage.size() && v > kVoltagePercentage[below]) ++below;
    return std::to_string(below == 0 ? 0 : int(below) - 1);
}

}  // namespace zenta::EmvTlvUtility
