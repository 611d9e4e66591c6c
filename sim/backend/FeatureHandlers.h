#pragma once
// The simulator's answers for the service screens: invented fixtures per area (sim/backend/fixtures/
// <area>.json, read when the handler table is installed) and the paged lists in the three paging styles.
// A fixture file is one JSON object:
//
//   {"replies": {"PUBGetProvList": {"form": "data", "payload": {"provinces": [...]}},
//                "OFKMDetailProduct": {"form": "json", "byField": "cardType",
//                                      "payloads": {"1": {...}, "*": {...}}}},
//    "pages": {"FPDetail": {"style": "totalPage", "pageField": "page", "firstPage": 0, "pageSize": 10,
//                           "rows": [...]}},   (style "page", "totalPage" or "isLast"; "reportedFirstPage")
//    "helpTexts": [{"code": "...", "content": "...", "version": "1.0.0"}]}
//
// Reply forms: "json" merges the payload object into the reply (dataType "json"), "data" sends it as JSON
// text in "data" (object or array, for screens that read it themselves), "fields" sends each member as a
// child element. An entry may give "respCode" and "respDesc" (a refusal); "*" is the payload for any other
// value of the field. Tests install their own fixtures over these.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sim/backend/BackendSimulator.h"

namespace sim {

// The code with which a fixture handler answers a request that its fixture has no payload for.
inline constexpr const char* kRespNoFixture = "9005";

// The directory of the fixture files compiled into the simulator.
std::string fixtureDirectory();
// A fixture file's JSON; nothing when it does not read or parse. Every session of the simulator reads the same
// files: each content is parsed once in the process, and a file changed since is parsed again.
std::optional<fnd::Value> fixtureJson(const std::string& path);
// Installs a file's replies, pages and help texts; false (nothing installed) when it does not read.
bool installFixtureFile(BackendSimulator& simulator, const std::string& path);
// Installs parsed fixtures; entries that are not objects are skipped.
void installFixtures(BackendSimulator& simulator, const fnd::Value& fixtures);

// The handler of one "replies" entry: the payload by request name, or by the value of the entry's field.
BackendSimulator::Handler fixtureHandler(std::string application, fnd::Value entry);

// The three ways a list reply states its paging.
enum class PagingStyle {
    PageAndTotal,  // "resultBean" with "RESULT" "0", "PAGE", "TOTALPAGE" and the rows in "DATA"
    TotalPage,     // "resultBean" with "RESULT" "0000", "totalPage" and the rows in "list"
    IsLast,        // "code" "0000", "result"."resultCode" "0000", "isLast" ("0" while more follow), "resultBean"
};
struct PagedList {
    PagingStyle style = PagingStyle::IsLast;
    std::string pageField = "pageNum";  // the request field with the page number
    int firstPage = 1;                  // the number of the first page in that field
    int pageSize = 10;
    // The "PAGE" stated for the first page (PageAndTotal). 0 suits a screen that asks for its stored page + 1:
    // it walks every page and learns of the end from one empty page past the last.
    int reportedFirstPage = 0;
    fnd::Array rows;
};
// The list in pages: the requested page's rows (none past the end; a missing or unreadable page number
// asks for the first page).
BackendSimulator::Handler pagedHandler(std::string application, PagedList list);

// The area handlers: each installs its fixture file from fixtureDirectory().
void installBankingHandlers(BackendSimulator& simulator);
// How a credit card is repaid ("QueryCreditInfo", payMode by the card number's first digit: 6 "01", 5 "02",
// others none) (BankingCreditHandlers.cpp; installed by installBankingHandlers).
void installBankingCreditHandlers(BackendSimulator& simulator);
// The withdrawal: the user's legal identity ("QueryUserCash", "UserUpdateInfo") and the fast withdrawal's
// fee ("GetWithdrawalsFee") (BankingWithdrawHandlers.cpp).
void installBankingWithdrawHandlers(BackendSimulator& simulator);
// Whether the user holds the bound withdrawal card of that index and tag.
using BoundCardCheck =
    std::function<bool(const std::string& mobileNo, const std::string& cardIdx, const std::string& cardTag)>;
// The cash-out ("DravikCash"): the login password as a password block, the code sent to the user's number,
// one of the user's own withdrawal cards ("0023" for any other), the amount within the cash balance (a fast
// one also within the day's fast limit), then taken from it. Installed with the bank cards, which know whose
// card is whose.
BackendReply answerDravikCash(const BackendRequest& request, BackendSimulator& backend, const BoundCardCheck& ownsCard);
// The most a user may take out by fast withdrawal in a day, in fen ("fastCashDay" of "DravikAcctEnquiry").
inline constexpr long long kFastCashDayLimit = 50000;
// The transfer screens' help texts (fixtures/banking-transfer.json); called by installBankingHandlers.
void installBankingTransferHandlers(BackendSimulator& simulator);
// The prepaid cards each user has bound: list, balance, merge, unbind and bind (BankingPrepaidHandlers.cpp).
void installBankingPrepaidHandlers(BackendSimulator& simulator);
// The bank cards bound to each user ("GetBankCardList2" of every bind type, "SetDefaultBankCard",
// "BankCardUnBind", the cash-out to a withdrawal card "DravikCash"), the credit cards submitted for express payment ("GetPayCreditCard",
// "SavePayCreditCard", "DeletePayCreditCard"), the identity photos ("UserIdentityPicUpload") and the steps
// of express payment open to a user ("GetUserAuthenticateStatus"); seeded from fixtures/bankcards.json.
void installBankCardHandlers(BackendSimulator& simulator);
void installLifeHandlers(BackendSimulator& simulator);
void installTravelHandlers(BackendSimulator& simulator);
void installMallHandlers(BackendSimulator& simulator);

// The general "UserInfoQuery" answer (the session's user, or with "transType" "01" a registered payee), for
// an area that knows more people than the registered users.
BackendReply answerUserInfoQuery(const BackendRequest& request, BackendSimulator& backend);
void installPersonalHandlers(BackendSimulator& simulator);
// The Alipay payment of an order and its Alipay orders (AlipayHandlers.cpp).
void installAlipayHandlers(BackendSimulator& simulator);
// The card-not-present ways, the terminal lookup, the trade records and the bound terminals.
void installPaymentWaysHandlers(BackendSimulator& simulator);
// The password change ("UserUpdatePwd"), the account cancellation ("OutAcountInfo") and senior
// certification ("VipCertificat", "SeniorRealNameAuth") (SecurityHandlers.cpp).
void installSecurityHandlers(BackendSimulator& simulator);

}  // namespace sim
