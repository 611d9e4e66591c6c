/*
 * Converts between bytes, hexadecimal text and numbers, and gives dates, random digits and version
 * checks to the driver. The functions keep no state, and bad input yields a value instead of an
 * error: a broken hexadecimal pair still makes a byte, and a version component without digits
 * counts as 0. Lengths go through intToHex and formatLenth, while comPareVersion cuts out the
 * version text, splits it and compares the parts through componentValue.
 */
#include "reader/zf200/Tool.h"

#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"

namespace zf200 {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives at least one part, an empty one for empty text, and keeps empty parts between separators.
// The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

fnd::Bytes stringToHexData(std::string_view text) {
    fnd::Bytes out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0) {
            out.push_back(0);
        } else if (low < 0) {
            out.push_back(uint8_t(high));
        } else {
            out.push_back(uint8_t(high * 16 + low));
        }
    }
    return out;
}

std::string dataToHexString(fnd::ByteView bytes) { return fnd::toHex(bytes, true); }

std::string Tool::intToHex(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (value <= 0) return "0";
    std::string out;
    // Each remainder is put in front, as the lowest digit comes out first: 300 gives C, then 2,
    // then 1, so "12C", which formatLenth at width 4 makes "012C".
    for (unsigned v = unsigned(value); v != 0 && out.size() < 9; v /= 16) out.insert(out.begin(), kDigits[v % 16]);
    return out;
}

std::string Tool::formatLenth(int value, int width) {
    std::string text = intToHex(value);
    if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), '0');
    return text;
}

std::string Tool::createZero(int count) { return std::string(size_t(count > 0 ? count : 0), '0'); }

std::string Tool::createRandStr(int count) {
    if (count <= 0) return {};
    const fnd::Bytes random = fnd::crypto::secureRandom(size_t(count));
    std::string out;
    // Only the low four bits of each random byte are used, so the 16 digits are equally likely and
    // a byte gives exactly one character.
    for (uint8_t b : random) out += intToHex(b & 0x0F);
    return out;
}

std::string Tool::getDate() { return fnd::DateFormatter::posix("yyyyMMddHHmmss").format(fnd::Clock::date()); }

std::string Tool::formatDate() { return fnd::DateFormatter::posix("yyyy-MM-dd HH:mm").format(fnd::Clock::date()); }

int Tool::componentValue(std::string_view component) {
    size_t i = 0;
    while (i < component.size() && component[i] == ' ') ++i;
    bool negative = false;
    if (i < component.size() && (component[i] == '-' || component[i] == '+')) negative = component[i++] == '-';
    long value = 0;
    for (; i < component.size() && component[i] >= '0' && component[i] <= '9'; ++i) {
        value = value * 10 + (component[i] - '0');
        if (value > 1'000'000'000) break;
    }
    return int(negative ? -value : value);
}

bool Tool::comPareVersion(const std::optional<std::string>& version, std::string_view reference) {
    if (!version) return true;
    const size_t mark = version->find("_V");
    if (mark == std::string::npos) return false;
    std::string_view compared = std::string_view(*version).substr(mark + 2);
    if (const size_t end = compared.find("\r\n"); end != std::string_view::npos) compared = compared.substr(0, end);
    const auto mine = split(compared, '.');
    const auto theirs = split(reference, '.');
    // Parts are compared as numbers, so "1.5.11" is above "1.5.8" because 11 > 8; equal versions
    // give false.
    for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
        if (componentValue(mine[i]) > componentValue(theirs[i])) return true;
    return false;
}

}  // namespace zf200
