#pragma once
// The rules of the points screens and the lecture exchange, apart from the screens: the balance text,
// the history row texts, the page's lecture order, and the news service's two answers.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace points {

// `mUserScore` (hundredths of a point) as whole points, the remainder dropped towards zero ("%d").
std::string balanceText(const fnd::Value& mUserScore);

// "消费积分" when the code's first character is "1", else "非消费积分".
std::string tradeName(const fnd::Value& tradetag);
// Whether the amount shows without a sign: the code after its first character is exactly "1".
bool amountUnsigned(const fnd::Value& tradetag);
// The amount as shown: the points unchanged, or "-" and the points for a deduction.
std::string pointsUseText(const fnd::Value& tradetag, const fnd::Value& pointamt);
// "交易成功" for status "2", else "交易失败".
std::string tradeState(const fnd::Value& status);

// A lecture order from the page: "orderId|points". The points travel in hundredths ("%d" of the points'
// integer value times 100; "2.5" gives 200, a part that is no number 0). Nothing for an argument without
// "|", an empty or over-long order id, or points below 0 or beyond the 32-bit field.
struct LectureOrder {
    std::string orderId;
    std::string orderAmt;
};
inline constexpr size_t kMaxLectureOrderIdLength = 64;
std::optional<LectureOrder> lectureOrder(std::string_view argument);

// The "updateInfo" answer: a JSON object, its members read as texts (missing ones empty); nothing when
// the body is no JSON object.
struct LectureUpdate {
    std::string status, pnumber, lessonTime, lessonAddr, lessonName;
};
inline constexpr const char* kPurchased = "购买成功";
std::optional<LectureUpdate> lectureUpdate(std::string_view body);

// The "jsonDetail" answer: the dictionaries of a JSON array (other members skipped); empty for anything else.
fnd::Array lectureRecords(std::string_view body);

// The text of a member as the screens show it ("%@"): texts as they are, numbers written out, else "".
std::string textOf(const fnd::Value& value);

}  // namespace points

namespace points {

// The news service's base address (scheme, host and port, no trailing slash) from the setting
// "protocol.newsServiceUrl"; empty when it is not set.
std::string newsServiceBase();
// The text percent-escaped for a query value or a path segment: every byte but letters, digits and "-._~".
std::string percentEncode(std::string_view text);

}  // namespace points
