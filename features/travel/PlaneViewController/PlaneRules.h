#pragma once
// The rules of the plane screens that are not views: the airport table and its search, the airline names,
// the order information a chosen cabin hands to the order form, the joined texts of the plane order, the
// passenger list's rules, the order amount, and the readers of an order's detail.
#include <optional>
#include <string>
#include <string_view>

#include "app/BaseListViewController.h"
#include "app/road/ReplyCheck.h"
#include "common/Money.h"
#include "features/travel/train/TrainOrderRules.h"
#include "platform/foundation/Value.h"

namespace plane {

inline constexpr const char* kFlightQuery = "QmAriFlightQuery";
inline constexpr const char* kMakeOrder = "VUVUMakeAirOrder";
inline constexpr const char* kOrderQuery = "QmAriOrderQuery";
inline constexpr const char* kOrderDetailQuery = "QmAriOrderDetailQuery";
inline constexpr const char* kQueryingText = "查询中,请稍等";
inline constexpr const char* kLoadingText = "加载中,请稍等";
inline constexpr const char* kPlaneMerchant = "0001000005";
inline constexpr const char* kPlaneMerchantName = "机票支付";
inline constexpr const char* kSameAirportTitle = "友情提示";
inline constexpr const char* kSameAirport = "出发地与目的地不可以相同";
inline constexpr const char* kNoPassenger = "请添加乘机人";
inline constexpr const char* kTooManyPassengers = "最多只能添加四个乘机人";
inline constexpr const char* kNoStartDate = "请选择起始日期";
inline constexpr const char* kNoEndDate = "请选择结束日期";
inline constexpr int kMaxPassengers = 4;

// The plane lists' pages (the flights of a search, the user's orders): "resultBean" holds "RESULT" ("0" for a
// page, else "MSG" says why), "TOTALPAGE", "PAGE" and the rows in "DATA"; the rest of "resultBean" is kept
// for the screen.
road::ReplyCheck listCheck(const char* application);
BaseListViewController::PageReader listPages();

// A value's text as the screens show and send it: a text itself, a number as its text, "" for anything else.
std::string textOf(const fnd::Value& value);
std::string textOf(const fnd::Value& record, const char* key);

// The bundle's airport table ("detailAirports", no extension: an array of APNAME / APENAME / APCODE
// dictionaries); empty when it is missing or unreadable.
fnd::Array loadAirports();
// The airports shown for a search text: every one for "", else those whose APENAME, then APCODE, then
// APNAME begins with the text (PrefixSearch::beginsWithPattern), each once; always ordered by APENAME.
fnd::Array searchAirports(const fnd::Array& airports, std::string_view text);

// The airline name of a flight number over an airline table (code -> name): the name of the first code the
// number begins with (case-sensitive), followed by the whole number; the bare number when no code fits.
std::string airName(const fnd::Value& airlines, const std::string& flight);
// The same over the bundle's "Air2Code.plist", read at the first call and kept.
std::string airName(const std::string& flight);

// The order information of a chosen cabin, each step overwriting the keys of the ones before: the two cities
// of the search, the flight's FLIGHT, GO_TIME, TO_TIME, IS_JT, JJ, RY and PTYPE, every value of the cabin,
// the query's DATE, ARR and DEP, every value of the query's first insurance (OTHER / INSURE / 0). Values
// that are missing are left out.
fnd::Dictionary orderInfo(const fnd::Value& searchArgs, const fnd::Value& flight, const fnd::Value& cabin,
                          const fnd::Value& query);

// The joined texts of "VUVUMakeAirOrder"; a missing value of the order information is sent as "".
std::string flightInfoText(const fnd::Value& info);
std::string seatInfoText(const fnd::Value& info);
std::string passengerText(const train::LinkManRecord& passenger, const fnd::Value& info);
std::string passengersText(const fnd::Array& passengers, const fnd::Value& info);
std::string contactText(const std::string& name, const std::string& phone);

// A passenger chosen from the list: added, already there (the same record: nothing happens), or refused
// because four are there.
enum class Added { Added, AlreadyThere, Full };
Added addPassenger(fnd::Array& passengers, const train::LinkManRecord& record);

// The order amount of the server's AMOUNT (yuan text), charged as it stands: nothing for a text that is no
// amount or holds a fraction of a fen.
std::optional<Money::Fen> amountFen(const std::string& amount);

// The first refusal of the history's date range: a day text shorter than 10 characters.
std::optional<std::string> rangeRefusal(const std::string& startDate, const std::string& endDate);
// A "yyyy-MM-dd" day of the range rows; nothing for any other text.
std::optional<fnd::Date> dayOf(const std::string& text);

// The labels of an order's detail (resultBean of "QmAriOrderDetailQuery"): a part missing from the reply
// leaves its labels empty.
struct OrderDetail {
    std::string payDate;                                              // 支付时间：…
    std::string airName, startCity, endCity, startTime, endTime, date;  // the flight
    std::string price, seat, jijian, ranyou;                          // the first passenger's fees
    fnd::Array passengers;
};
OrderDetail orderDetail(const fnd::Value& resultBean);

}  // namespace plane
