#pragma once
// The rules of the passenger book and the train order that are not views: the passenger record, the shown
// ID number, the name rule, the price line, the joined request texts and the look of an order's state.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FieldJoin.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace train {

inline constexpr const char* kSaveLinkMan = "SaveLinkManInfo";
inline constexpr const char* kUpdateLinkMan = "UpdateLinkManInfo";
inline constexpr const char* kHistoryLinkMan = "GetHistoryLinkManInfo";
inline constexpr const char* kDeleteLinkMan = "DeleteLinkManInfo";
inline constexpr const char* kSaveTrainOrder = "SaveTrainOrderInfo";
inline constexpr const char* kHistoryOrderList = "GetHistoryOrderList";
inline constexpr const char* kWorkingText = "操作中,请稍等";
// The passenger book's list and the removal of one passenger from it, for the user.
fnd::Dictionary historyLinkManRequest(const std::optional<std::string>& mobileNo);
fnd::Dictionary deleteLinkManRequest(const std::optional<std::string>& mobileNo, const std::string& linkManNum);
inline constexpr const char* kNetworkError = "网络错误，请稍后重试";
inline constexpr const char* kIdCard = "二代身份证";
inline constexpr const char* kAdult = "成人";
inline constexpr const char* kBadName = "请输入正确的姓名";
inline constexpr const char* kBadPhone = "输入的手机号码格式错误。";
inline constexpr const char* kBadPid = "输入的证件号码格式错误。";
inline constexpr const char* kNoPassenger = "请添加乘客!";
inline constexpr const char* kNoContact = "请完善联系人信息!";
inline constexpr const char* kTooManyPassengers = "最多只能选择5位乘客!";
inline constexpr const char* kBadPassenger = "乘客信息有误";
inline constexpr int kMaxPassengers = 5;
inline constexpr const char* kTrainMerchant = "0004000004";

// A passenger record (LinkManRecord) is kept as the server sends it: a dictionary of texts (CID, CNAME, SEX,
// PIDTYPE, PID, MOBILENO, CTYPE). Two records are the same passenger when their CID texts are equal.
using LinkManRecord = fnd::Value;
std::string recordText(const LinkManRecord& record, const char* key);
bool samePassenger(const LinkManRecord& a, const LinkManRecord& b);

// The text split into its characters (a byte that does not begin a well-formed UTF-8 character counts as one).
std::vector<std::string_view> characters(std::string_view text);
size_t characterCount(std::string_view text);

// The ID number as a passenger row shows it: more than 14 characters have characters 7 to 14 replaced by
// "********"; 14 or fewer are shown whole.
std::string maskedPid(std::string_view pid);

// A passenger's ID number as the editor takes it: 18 characters, 17 digits and then a digit or "X".
bool isPassengerPid(std::string_view pid);

// The editor's name rule: true when the name is refused (fewer than 2 or more than 4 characters, or any
// character outside U+4E00 to U+9FA5).
bool refusedName(std::string_view name);

// The order form's two price lines for the seat price text and the number of passengers: "<price>元 (票价) *
// <n>人" and "共计<total>元 (Marvesto: 20元/人)", the total computed exactly as the ticket price times n plus
// 20 yuan a passenger, a fraction of a fen dropped at the end ("--" for a price that is no amount).
std::string passengerLine(const std::string& price, int passengers);
std::string totalLine(const std::string& price, int passengers);

// The joined texts of "SaveTrainOrderInfo". A value holding a delimiter of its text refuses the text.
std::string trainInfoText(const fnd::Value& trainInfo, const std::string& day);
FieldJoin::Joined passengerInfoText(const fnd::Array& passengers, const fnd::Value& seat, const std::string& insureCost);
FieldJoin::Joined contactInfoText(const std::string& name, const std::string& phone);
inline constexpr const char* kExpInfo = "0|||||";

// The look of an order state in the history: the state label's colour (none: unchanged) and the row's
// background picture (empty: none).
struct OrderStateLook {
    std::optional<ui::Color> colour;
    std::string picture;
};
OrderStateLook orderStateLook(std::string_view state);

}  // namespace train
