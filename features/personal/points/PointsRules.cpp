/*
 * Turns loosely typed reply values into the texts the points screens show, and takes apart the
 * strings that come from the lecture page and the news service. The display rules read their
 * values through textOf, so a code sent as a number or as text is judged alike. Input that does
 * not fit gives an empty result or nullopt, which callers must check before use. The last two
 * functions prepare addresses: one cuts the configured URL down to its base, the other escapes
 * text to be put into it.
 */
#include "features/personal/points/PointsRules.h"

#include <cstdint>
#include <limits>

#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace points {

std::string textOf(const fnd::Value& value) {
    if (value.isText()) return value.stringValue();
    if (value.isNumber()) return value.description();
    return {};
}

std::string balanceText(const fnd::Value& mUserScore) {
    const int32_t score = fnd::text::intValue(textOf(mUserScore));
    // Integer division drops the remainder: 12345 gives "123", 99 gives "0" and -150 gives "-1".
    return fnd::format("%d", score / 100);
}

std::string tradeName(const fnd::Value& tradetag) {
    const std::string tag = textOf(tradetag);
    return !tag.empty() && tag[0] == '1' ? "消费积分" : "非消费积分";
}

bool amountUnsigned(const fnd::Value& tradetag) {
    const std::string tag = textOf(tradetag);
    // The size test comes first, so tag[1] is never read from a shorter code: "11" passes, while
    // "1", "12" and "111" do not.
    return tag.size() == 2 && tag[1] == '1';
}

std::string pointsUseText(const fnd::Value& tradetag, const fnd::Value& pointamt) {
    // With an amount of "500", the code "11" gives "500" and "12" gives "-500".
    return (amountUnsigned(tradetag) ? "" : "-") + textOf(pointamt);
}

std::string tradeState(const fnd::Value& status) { return textOf(status) == "2" ? "交易成功" : "交易失败"; }

std::optional<LectureOrder> lectureOrder(std::string_view argument) {
    const size_t bar = argument.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view id = argument.substr(0, bar);
    std::string_view rest = argument.substr(bar + 1);
    // Cuts off anything after a second bar: "A1|20|x" leaves "20". Without one, find gives npos
    // and substr keeps the whole rest.
    rest = rest.substr(0, rest.find('|'));
    if (id.empty() || id.size() > kMaxLectureOrderIdLength) return std::nullopt;
    // The integer value of the points part, saturating as the platform's intValue does.
    const int64_t points = fnd::text::integerValue(rest);
    // The largest value that still fits 32 bits once multiplied by 100: 21474836 becomes
    // 2147483600, while 21474837 is refused. The check must stay before the multiplication and the
    // cast to int.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max() / 100;
    if (points < 0 || points > kMax) return std::nullopt;
    return LectureOrder{std::string(id), fnd::format("%d", int(points * 100))};
}

std::optional<LectureUpdate> lectureUpdate(std::string_view body) {
    auto json = fnd::Json::read(body);
    if (!json || !json->isDictionary()) return std::nullopt;
    const fnd::Value& v = *json;
    return LectureUpdate{textOf(v["status"]), textOf(v["pnumber"]), textOf(v["lessonTime"]), textOf(v["lessonAddr"]),
                         textOf(v["lessonName"])};
}

fnd::Array lectureRecords(std::string_view body) {
    fnd::Array records;
    auto json = fnd::Json::read(body);
    if (!json || !json->array()) return records;
    for (const fnd::Value& entry : *json->array()) {
        if (entry.isDictionary()) records.push_back(entry);
    }
    return records;
}

}  // namespace points

#include "platform/foundation/Settings.h"

namespace points {

std::string newsServiceBase() {
    const std::string url = fnd::Settings::current().text("protocol.newsServiceUrl").value_or("");
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t path = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, path);
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // A plain char may be signed, and a UTF-8 byte such as 0xE6 would then give a negative
        // index into kHex. As unsigned it gives 14 and 6, written "%E6".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

}  // namespace points
