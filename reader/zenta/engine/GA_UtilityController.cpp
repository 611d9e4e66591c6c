/*
 * Converts between hexadecimal text and results the callers can use: ciphered text, padded blocks,
 * and readable lines for the set bits of TVR and TSI values. The six cipher methods all pass
 * through one helper that turns text into bytes, runs the chosen cipher and turns the result back
 * into text. Padding is a separate step that the caller takes before encrypting. The remaining
 * methods cover user defaults, dates, random values, string insertion and the device name. The
 * controller's methods keep no state in the object; what persists lives in the user defaults.
 */
#include "reader/zenta/engine/GA_UtilityController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "reader/zenta/engine/GA_Ciphers.h"

namespace zenta {

namespace {

// Indexed as [byte - 1][8 - bit], so each row starts with the text for the highest bit. Keep
// unused bits as "RFU" entries, because removing one would shift the texts after it to the wrong
// bit.
const char* const kTvrTexts[5][8] = {
    {"Offline data authentication was not performed", "SDA failed", "ICC data missing",
     "Card appears on terminal exception file", "DDA failed", "CDA failed", "SDA Selected", "RFU"},
    {"ICC and terminal have different application versions", "Expired application", "Application not yet effective",
     "Requested service not allowed for card product", "New card", "RFU", "RFU", "RFU"},
    {"Cardholder verification was not successful", "Unrecognised CVM", "PIN Try Limit exceeded",
     "PIN entry required and PIN pad not present or not working",
     "PIN entry required, PIN pad present, but PIN was not entered", "Online PIN entered", "RFU", "RFU"},
    {"Transaction exceeds floor limit", "Lower consecutive offline limit exceeded",
     "Upper consecutive offline limit exceeded", "Transaction selected randomly for online processing",
     "Merchant forced transaction online", "RFU", "RFU", "RFU"},
    {"Default TDOL used", "Issuer authentication failed", "Script processing failed before final GENERATE AC",
     "Script processing failed after final GENERATE AC", "RFU", "RFU", "RFU", "RFU"},
};

// Same layout as the TVR table. Byte 2 holds only "RFU", yet a bit set there still produces a
// line.
const char* const kTsiTexts[2][8] = {
    {"Offline data authentication was performed", "Cardholder verification was performed",
     "Card risk management was performed", "Issuer authentication was performed",
     "Terminal risk management was performed", "Script processing was performed", "RFU", "RFU"},
    {"RFU", "RFU", "RFU", "RFU", "RFU", "RFU", "RFU", "RFU"},
};

using Cipher = fnd::Bytes (*)(fnd::ByteView, fnd::ByteView);

// Both modes share one signature, so the caller hands over the ECB and CBC functions as a pair and
// isCBC picks one. The pair must come from the same algorithm, and the order is ECB first: swapped
// arguments would still compile.
std::string onText(Cipher ecb, Cipher cbc, std::string_view data, std::string_view key, bool isCBC) {
    const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(data);
    const fnd::Bytes keyBytes = GA_DataConversions::hexStringToBytes(key);
    return GA_DataConversions::nsDataToHexString((isCBC ? cbc : ecb)(bytes, keyBytes));
}

// The table's row count is deduced as Bytes, so the same code serves five TVR bytes and two TSI
// bytes. Input bytes beyond the table are ignored.
template <size_t Bytes>
std::vector<std::string> decodeBits(std::string_view hex, const char* const (&texts)[Bytes][8]) {
    std::vector<std::string> out;
    const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(hex);
    for (size_t k = 0; k < Bytes && k < bytes.size(); ++k) {
        // Bit 8 tests mask 0x80 and takes column 0; bit 1 tests 0x01 and takes column 7. A TSI of
        // "E800" has bits 8, 7, 6 and 4 set in byte 1, giving four lines, the last being "Byte 1
        // Bit 4 Terminal risk management was performed".
        for (int bit = 8; bit >= 1; --bit) {
            if (bytes[k] & (1 << (bit - 1)))
                out.push_back(fnd::format("Byte %d Bit %d %@", {int(k + 1), bit, std::string_view(texts[k][8 - bit])}));
        }
    }
    return out;
}

// Two characters make a byte, and the integer division drops an odd last one: 7 characters count
// as 3 bytes. The result is 0 to 7, so 8 minus it is always 1 to 8.
int remainderBytes(std::string_view text) { return int((text.size() / 2) % 8); }

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

GA_UtilityController& GA_UtilityController::sharedController() {
    // Built on the first call; the language guarantees a single initialisation even when several
    // threads arrive together.
    static GA_UtilityController instance;
    return instance;
}

std::string GA_UtilityController::encrypt_DES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_DES_SC::encrypt, GA_DES_SC::encrypt_CBC, data, key, isCBC);
}
std::string GA_UtilityController::decrypt_DES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_DES_SC::decrypt, GA_DES_SC::decrypt_CBC, data, key, isCBC);
}
std::string GA_UtilityController::encrypt_TDES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_TripleDES_SC::encrypt, GA_TripleDES_SC::encrypt_CBC, data, key, isCBC);
}
std::string GA_UtilityController::decrypt_TDES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_TripleDES_SC::decrypt, GA_TripleDES_SC::decrypt_CBC, data, key, isCBC);
}
std::string GA_UtilityController::encrypt_AES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_AES::encrypt, GA_AES::encrypt_CBC, data, key, isCBC);
}
std::string GA_UtilityController::decrypt_AES(std::string_view data, std::string_view key, bool isCBC) const {
    return onText(GA_AES::decrypt, GA_AES::decrypt_CBC, data, key, isCBC);
}

std::string GA_UtilityController::appendPadding(std::string_view text, std::string_view paddingString) const {
    if (text.size() % 8 == 0) return std::string(text);
    return std::string(text) + repeat(paddingString, 8 - remainderBytes(text));
}

std::string GA_UtilityController::appendZeroPadding(std::string_view text) const {
    // Text already on a block boundary gains a whole extra block of zeros: 8 bytes in, 16 bytes
    // out.
    return std::string(text) + repeat("00", 8 - remainderBytes(text));
}

std::string GA_UtilityController::appendPKCS7Padding(std::string_view text) const {
    // The pad byte's value equals the number of bytes added. Five bytes of text give a count of 3
    // and the suffix "030303"; a full block gives 8 and eight times "08".
    const int count = 8 - remainderBytes(text);
    // One digit after the '0' is enough because the count never exceeds 8. The closing NUL is
    // needed, since the conversion to string_view looks for it to find the length.
    const char piece[3] = {'0', char('0' + count), '\0'};  // count is 1 ... 8
    return std::string(text) + repeat(piece, count);
}

std::string GA_UtilityController::addLeadingZero(std::string_view text, int multipleOf) const {
    // Stops a zero divisor, and a negative one that would become a huge size_t, before the
    // remainder is taken.
    if (multipleOf <= 0) return "";
    return std::string(text.size() % size_t(multipleOf), '0');
}

std::vector<std::string> GA_UtilityController::decodeTag95(std::string_view tvr) const { return decodeBits(tvr, kTvrTexts); }

std::vector<std::string> GA_UtilityController::decodeTag9B(std::string_view tsi) const { return decodeBits(tsi, kTsiTexts); }

bool GA_UtilityController::getBoolTagValue_DF35_DE(std::string_view value) const { return value == "00"; }

bool GA_UtilityController::isValidMonth(std::string_view text) const {
    // The numeric check comes first so that text with other characters is rejected before its
    // value is read.
    if (!isNumeric(text)) return false;
    const int value = fnd::text::intValue(text);
    return value >= 1 && value <= 12;
}

bool GA_UtilityController::isValidDay(std::string_view text) const {
    if (!isNumeric(text)) return false;
    const int value = fnd::text::intValue(text);
    // The day is judged alone, without month or year, so 31 passes even if the caller pairs it
    // with February.
    return value >= 1 && value <= 31;
}

void GA_UtilityController::setNSUserDefaultsObject(const fnd::Value& object, const std::string& key) const {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(object, key);
    // Flushed within the same call, so callers need no separate save step.
    defaults.synchronize();
}

fnd::Value GA_UtilityController::getNSUserDefaultsObject(const std::string& key) const {
    return fnd::UserDefaults::standard().objectForKey(key);
}

// Texts for the screen and the debug log: the device's time zone and locale.
std::string GA_UtilityController::getDateString(fnd::Date date) const {
    // "hh" is the 12-hour clock, so the "a" marker is what tells morning from afternoon.
    return fnd::DateFormatter("yyyy-MM-dd EEE hh:mm:ss a").format(date);
}

std::string GA_UtilityController::getCurrentTimeString(std::string_view pattern) const {
    // An empty pattern falls back to minutes, seconds and milliseconds, with no hour.
    return fnd::DateFormatter(pattern.empty() ? std::string("mm:ss.SSS") : std::string(pattern)).format(fnd::Clock::date());
}

int GA_UtilityController::getRandomNumberWithRange(int min, int max) const {
    if (max <= min) return min;
    const uint32_t draw = fnd::Random::shared().next32() >> 1;  // 0 ... 2^31 - 1, like the C library's rand()
    // The maximum is excluded: 5 and 8 give 5, 6 or 7. The subtraction runs in 64 bits because a
    // span such as -2000000000 to 2000000000 overflows int, though it still fits uint32_t.
    return int(int64_t(min) + int64_t(draw % uint32_t(int64_t(max) - int64_t(min))));
}

std::string GA_UtilityController::getRandomHexString(int n) const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // n counts bytes, so the text has 2 * n characters; zero or a negative n gives an empty text.
    for (int i = 0; i < 2 * n; ++i) out.push_back(digits[fnd::Random::shared().uniform(16)]);
    return out;
}

fnd::Bytes GA_UtilityController::XOR(fnd::ByteView data1, fnd::ByteView data2) const {
    // The result takes its length from data1, so extra bytes of data2 are ignored. 0F F0 AA with
    // FF FF gives F0 0F AA.
    fnd::Bytes out(data1.begin(), data1.end());
    for (size_t i = 0; i < out.size() && i < data2.size(); ++i) out[i] ^= data2[i];
    return out;
}

std::string GA_UtilityController::insertStringAtPosition(std::string_view text, std::string_view insertString,
                                                         int index) const {
    if (text.empty()) return "";
    // A negative index is raised to 0 before the cast, which would otherwise turn it into a huge
    // position and put the insertion at the end.
    const size_t at = index < 0 ? 0 : size_t(index);
    return fnd::text::substringTo(text, at) + std::string(insertString) + fnd::text::substringFrom(text, at);
}

std::string GA_UIDeviceHardware::platform() { return fnd::DeviceInfo::machine(); }

std::string GA_UIDeviceHardware::platformString() {
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"iPhone1,1", "iPhone 1G"},     {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},      {"iPhone3,3", "iPhone 4 CDMA"}, {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},   {"iPod3,1", "iPod Touch 3G"},   {"iPod4,1", "iPod Touch 4G"},
        {"iPad1,1", "iPad"},            {"i386", "Simulator"},
    };
    const std::string machine = platform();
    // Only an exact match of the whole identifier counts; anything not listed falls through and is
    // returned as it stands.
    for (const auto& [id, name] : kNames)
        if (machine == id) return std::string(name);
    return machine;
}

}  // namespace zenta
