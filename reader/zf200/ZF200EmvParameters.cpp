/*
 * Builds the texts that set up card applications and public keys in the reader, as strings of tag,
 * length and value written in hexadecimal digits. Application entries come from the fixed table
 * kAids, key entries from the current settings, and both are put together by tlv. Nothing is kept
 * between calls, so the key texts follow the settings as they are at that moment. Applications are
 * listed in table order, keys by rising number with the repeats at the end.
 */
#include "reader/zf200/ZF200EmvParameters.h"

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Settings.h"
#include "reader/zf200/Tool.h"

namespace zf200 {

namespace {

struct Aid {
    const char* aid;
    const char* version;
    const char* tacDefault;
    const char* tacOnline;
    const char* tacDenial;
    const char* onlinePin;
    // When true, aidEntries appends four more items with one shared value; other entries go
    // without these tags.
    bool contactlessLimits;
};

constexpr Aid kAids[] = {
    {"A0000000041010", "0002", "FC5080A000", "F85080F800", "0400000000", "00", false},
    {"A0000000043060", "0002", "FC5058A000", "F85058F800", "0400000000", "01", false},
    {"A0000000031010", "0140", "D84000A800", "D84004F800", "0010000000", "00", false},
    {"A0000000032010", "0140", "D84000A800", "D84004F800", "0010000000", "00", false},
    {"A0000000033010", "0140", "D84000A800", "D84004F800", "0010000000", "00", false},
    {"A0000000651010", "0200", "FC6024A800", "FC60ACF800", "0010000000", "00", false},
    {"A000000333010101", "0020", "D84000A800", "D84004F800", "0010000000", "01", true},
    {"A000000333010102", "0020", "D84000A800", "D84004F800", "0010000000", "01", true},
    {"A000000333010103", "0020", "D84000A800", "D84004F800", "0010000000", "01", true},
    {"A000000333010106", "0020", "D84000A800", "D84004F800", "0010000000", "01", true},
};

constexpr int kCapkKeys = 21;
constexpr int kCapkRepeats[] = {14, 15};

// A TLV item of a value given as hexadecimal text; the long length form for values over 127 bytes.
std::string tlv(std::string_view tag, std::string_view value) {
    // Two digits make a byte: the 16 digits of A000000333010101 give length 08 and
    // "9F0608A000000333010101". A 128-byte modulus gets "DF028180" in front. The single byte after
    // 81 holds at most 255, so longer values do not fit this form.
    const int length = int(value.size() / 2);
    std::string out(tag);
    if (length > 127) out += "81";
    out += Tool::formatLenth(length, 2);
    out += value;
    return out;
}

std::string capkFromSettings(int n) {
    const auto& settings = fnd::Settings::current();
    const std::string key = "zf200.capk." + std::to_string(n) + ".";
    // A missing setting becomes empty text, and with it an item of length 00, not an error.
    return ZF200EmvParameters::capkEntry(settings.text(key + "rid").value_or(""),
                                         settings.text(key + "index").value_or(""),
                                         settings.text(key + "expiry").value_or(""),
                                         settings.text(key + "modulus").value_or(""));
}

}  // namespace

std::vector<std::string> ZF200EmvParameters::aidEntries() {
    std::vector<std::string> entries;
    for (const Aid& a : kAids) {
        std::string e = tlv("9F06", a.aid) + tlv("DF01", "00") + tlv("9F08", a.version) + tlv("DF11", a.tacDefault) +
                        tlv("DF12", a.tacOnline) + tlv("DF13", a.tacDenial) + tlv("9F1B", "00000000") +
                        tlv("DF15", "00000000") + tlv("DF16", "99") + tlv("DF17", "99") + tlv("DF14", "9F3704") +
                        tlv("DF18", a.onlinePin);
        if (a.contactlessLimits)
            for (const char* tag : {"9F7B", "DF19", "DF20", "DF21"}) e += tlv(tag, "000000100000");
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string ZF200EmvParameters::capkEntry(std::string_view rid, std::string_view index, std::string_view expiry,
                                          std::string_view modulus) {
    static constexpr std::string_view kExponent = "03";
    // The digest runs over the decoded bytes, not their hexadecimal text, and in this order;
    // another order would give another check value.
    fnd::Bytes checked = stringToHexData(rid);
    for (std::string_view part : {index, modulus, kExponent}) {
        const fnd::Bytes bytes = stringToHexData(part);
        checked.insert(checked.end(), bytes.begin(), bytes.end());
    }
    // The expiry digits are sent as characters: "20301231" becomes the 8 bytes 3230333031323331.
    return tlv("9F06", rid) + tlv("9F22", index) + tlv("DF05", dataToHexString(fnd::bytesOf(expiry))) +
           tlv("DF06", "01") + tlv("DF07", "01") + tlv("DF02", modulus) + tlv("DF04", kExponent) +
           tlv("DF03", dataToHexString(fnd::crypto::sha1(checked)));
}

std::vector<std::string> ZF200EmvParameters::capkEntries() {
    std::vector<std::string> entries;
    for (int n = 1; n <= kCapkKeys; ++n) entries.push_back(capkFromSettings(n));
    for (int n : kCapkRepeats) entries.push_back(capkFromSettings(n));
    return entries;
}

}  // namespace zf200
