/*
 * Holds the checks and texts that the passenger and order screens share, without any view or kept
 * state. Names and ID numbers are handled by character and not by byte, through one strict UTF-8
 * reader. The joined request texts keep their delimiters out of the values, either by encoding a
 * value or by refusing the whole text.
 */
#include "features/travel/train/TrainOrderRules.h"

#include <limits>

#include "common/Money.h"
#include "common/Utils.h"
#include "features/travel/train/TrainRules.h"

namespace train {

// A missing or null field reads as an empty text, so callers need no test of their own.
std::string recordText(const LinkManRecord& record, const char* key) {
    const fnd::Value& value = record[key];
    return value.isNilOrNull() ? std::string() : value.stringValue();
}

bool samePassenger(const LinkManRecord& a, const LinkManRecord& b) { return recordText(a, "CID") == recordText(b, "CID"); }

namespace {

// The length of the well-formed UTF-8 character at the start of the text, 0 when none begins there.
size_t characterLength(std::string_view text, char32_t* codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // The text ends before the character does.
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits. For E4 B8 AD the value goes from 4 to 0x138 to
        // 0x4E2D.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. C0 80 gives 0, below 0x80,
    // and is refused as a longer spelling of a one-byte character. Surrogates and values above
    // 0x10FFFF are refused with it.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return length;
}

}  // namespace

// The pieces point into the given text, which must outlive them.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        char32_t codePoint = 0;
        size_t length = characterLength(text, &codePoint);
        // A malformed byte still moves the text on by one, or the loop would never end.
        if (length == 0) length = 1;
        out.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

size_t characterCount(std::string_view text) { return characters(text).size(); }

std::string maskedPid(std::string_view pid) {
    const auto chars = characters(pid);
    // The loops below read up to index 14 and beyond, so shorter numbers must leave here. An
    // 18-character number keeps its first 6 and last 4.
    if (chars.size() <= 14) return std::string(pid);
    std::string out;
    for (size_t i = 0; i < 6; ++i) out += chars[i];
    out += "********";
    for (size_t i = 14; i < chars.size(); ++i) out += chars[i];
    return out;
}

bool refusedName(std::string_view name) {
    const auto chars = characters(name);
    if (chars.size() < 2 || chars.size() > 4) return true;
    for (std::string_view c : chars) {
        char32_t codePoint = 0;
        // A malformed byte gives length 0 against a piece of size 1, so it is refused whatever the
        // code point holds.
        if (characterLength(c, &codePoint) != c.size() || codePoint < 0x4E00 || codePoint > 0x9FA5) return true;
    }
    return false;
}

bool isPassengerPid(std::string_view pid) {
    // Counting bytes is enough here: a byte of a longer character is no digit and fails below. "X"
    // passes only at index 17, the last place.
    if (pid.size() != 18) return false;
    for (size_t i = 0; i < pid.size(); ++i) {
        const char c = pid[i];
        if (!(c >= '0' && c <= '9') && !(i == 17 && c == 'X')) return false;
    }
    return true;
}

std::string passengerLine(const std::string& price, int passengers) {
    // A price that yields no money text leaves nothing before "元".
    return Utils::handleMoneyString(price).value_or("") + "元 (票价) * " + std::to_string(passengers) + "人";
}

// A price of 100.50 for 3 passengers gives 301.50 + 60 = 361.50 yuan.
std::string totalLine(const std::string& price, int passengers) {
    constexpr Money::Fen kChargeFen = 2000;  // 20 yuan a passenger
    const auto each = Money::read(price);
    const auto tickets = each ? Money::timesCount(*each, passengers) : std::nullopt;
    std::string total = "--";
    // The charge is taken off the limit before comparing, so the sum in the next line cannot
    // overflow. A price that cannot be read or multiplied keeps "--".
    if (tickets && *tickets <= std::numeric_limits<Money::Fen>::max() - kChargeFen * passengers) {
        total = Utils::handleMoneyString(Money::yuanText(*tickets + kChargeFen * passengers)).value_or("");
    }
    return "共计" + total + "元 (Marvesto: 20元/人)";
}

std::string trainInfoText(const fnd::Value& trainInfo, const std::string& day) {
    // The train's values are the server's: a "|" inside one goes encoded.
    std::vector<FieldJoin::Value> values{FieldJoin::received(recordText(trainInfo, "TRAIN_NO")),
                                         FieldJoin::received(day)};
    for (const char* key : {"DEP_STATION", "ARR_STATION", "GO_TIME", "TO_TIME"}) {
        values.push_back(FieldJoin::received(recordText(trainInfo, key)));
    }
    // Read without a test, since received values are encoded rather than refused for holding a
    // "|".
    return *FieldJoin::join("|", values).text;
}

// Each passenger becomes ten fields joined by "|", the seat and insurance cost repeated in each,
// and the entries are joined by "^". No passengers give an empty text, not a refusal.
FieldJoin::Joined passengerInfoText(const fnd::Array& passengers, const fnd::Value& seat, const std::string& insureCost) {
    FieldJoin::Joined all{std::string(), {}};
    for (const LinkManRecord& p : passengers) {
        std::vector<FieldJoin::Value> fields;
        for (const char* key : {"CTYPE", "CNAME", "PIDTYPE", "PID", "MOBILENO"}) fields.push_back({recordText(p, key), kBadPassenger});
        fields.push_back({recordText(seat, "NAME"), kBadPassenger});
        fields.push_back({recordText(seat, "PRICE"), kBadPassenger});
        fields.push_back({"5", kBadPassenger});
        fields.push_back({"5", kBadPassenger});
        fields.push_back({insureCost, kBadPassenger});
        // A value may hold neither the field delimiter nor the entry delimiter.
        FieldJoin::Joined entry = FieldJoin::join("|", fields, "^");
        // One refused passenger refuses the whole text: the failed entry itself is returned and
        // the earlier ones are dropped.
        if (!entry.text) return entry;
        if (!all.text->empty()) *all.text += "^";
        *all.text += *entry.text;
    }
    return all;
}

FieldJoin::Joined contactInfoText(const std::string& name, const std::string& phone) {
    return FieldJoin::join("|", {{name, kNoContact}, {phone, kNoContact}}, "^");
}

// The whole text must match, so "成交(有退票)" needs its own place beside "成交". A state in none of the
// three groups gets neither colour nor picture.
OrderStateLook orderStateLook(std::string_view state) {
    static const ui::Color kOrange = ui::Color::rgb(242, 128, 35);
    static const ui::Color kGrey = ui::Color::rgb(180, 180, 180);
    static const ui::Color kPurple = ui::Color::rgb(116, 90, 158);
    for (const char* s : {"新订单", "已支付", "申请退票"}) {
        if (state == s) return {kOrange, "train_order_notyet.png"};
    }
    for (const char* s : {"已失效", "已取消", "已退款", "已退票"}) {
        if (state == s) return {kGrey, "train_order_cancel.png"};
    }
    for (const char* s : {"已出票", "成交(有退票)", "成交"}) {
        if (state == s) return {kPurple, "train_order_already.png"};
    }
    return {};
}

// An absent number is handed on as absent; requestFields settles how it is sent.
fnd::Dictionary historyLinkManRequest(const std::optional<std::string>& mobileNo) {
    return requestFields({{"application", std::string(kHistoryLinkMan)},
                          {"mobileNo", mobileNo},
                          {"obj_loading", std::string(kLoadingText)}});
}

fnd::Dictionary deleteLinkManRequest(const std::optional<std::string>& mobileNo, const std::string& linkManNum) {
    return requestFields({{"application", std::string(kDeleteLinkMan)},
                          {"mobileNo", mobileNo},
                          {"linkManNum", linkManNum},
                          {"obj_loading", std::string(kWorkingText)}});
}

}  // namespace train
