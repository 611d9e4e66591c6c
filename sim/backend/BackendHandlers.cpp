// The simulator's handler table: one entry per request name it answers, with replies shaped as the
// client's screens read them.
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/FeatureHandlers.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

namespace sim {

namespace {

// "UserLogin": the password must arrive as a password block and match the user's; the reply carries the
// user record and a fresh session token.
BackendReply userLogin(const BackendRequest& request, BackendSimulator& backend) {
    std::string mobileNo = request.field("mobileNo").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("UserLogin", "0077", "用户名不存在！");
    if (!request.arrivedEncrypted("password") || request.field("password").value_or("") != user->password) {
        return BackendReply::failure("UserLogin", "0005", "登录密码错误");
    }
    BackendReply reply = BackendReply::success("UserLogin", "登录成功");
    reply.field("authenFlag", user->authenFlag)
        .field("certPid", user->certPid)
        .field("certType", user->certType)
        .field("email", user->email)
        .field("mobileNo", user->mobileNo)
        .field("realName", user->realName)
        .field("userName", user->userName)
        .field("userType", user->userType)
        .field("vipCert", user->vipCert)
        .field("customerId", user->customerIdText())
        .field("token", backend.openSession(user->mobileNo));
    return reply;
}

// Takes a payment's amount from the payer's account balance: nothing when taken, else the refusal of the request of
// the name, with nothing taken (the kept money does not read, or the balance is short).
std::optional<BackendReply> balanceRefusal(const char* name, const std::string& mobileNo, long long fen,
                                           BackendSimulator& backend) {
    if (!backend.moneyReads(mobileNo)) return BackendReply::failure(name, kRespMoneyUnreadable, kDescMoneyUnreadable);
    if (!backend.debit(mobileNo, fen)) return BackendReply::failure(name, "0030", "账户余额不足");
    return std::nullopt;
}

// The amount in fen of a decimal field, or nothing when it is not a whole number above zero.
std::optional<long long> fenField(const BackendRequest& request, std::string_view key) {
    const std::string amount = request.field(key).value_or("");
    const bool digits = !amount.empty() && amount.size() <= 12 &&
                        amount.find_first_not_of("0123456789") == std::string::npos;
    const long long fen = digits ? std::stoll(amount) : 0;
    if (fen <= 0) return std::nullopt;
    return fen;
}

// The names the back end gives the merchants that sell through pay URLs and order codes, as their
// contracts name them; what the order screen shows as the trade's name for such an order.
std::optional<std::string> merchantNameOf(std::string_view merchantId) {
    if (merchantId == kDemoShopMerchantId) return std::string(kDemoShopName);
    if (merchantId == kSdkMerchantId) return std::string(kSdkMerchantName);
    return std::nullopt;
}

// "RequestOrder": stores the order and answers its id with the amount to charge, which is the order
// amount, and the name of its merchant when the back end knows it; an amount that is not a whole number of
// fen above zero is refused.
BackendReply requestOrder(const BackendRequest& request, BackendSimulator& backend) {
    const auto fen = fenField(request, "orderAmt");
    if (!fen) return BackendReply::failure("RequestOrder", "0040", "订单金额有误");
    SimulatedOrder order;
    order.mobileNo = request.field("mobileNo").value_or("");
    order.merchantId = request.field("merchantId").value_or("");
    order.productId = request.field("productId").value_or("");
    order.orderDesc = request.field("orderDesc").value_or("");
    order.amount = *fen;
    const std::string orderId = backend.addOrder(order);
    if (orderId.empty()) return BackendReply::failure("RequestOrder", kRespNoNumberLeft, kDescNoNumberLeft);
    BackendReply reply = BackendReply::success("RequestOrder");
    reply.field("orderId", orderId).field("orderAmt", std::to_string(*fen)).field("realAmt", std::to_string(*fen));
    if (const auto name = merchantNameOf(order.merchantId)) reply.field("merchantName", *name);
    return reply;
}

// The stored order the payment names, when its amount is the one paid.
std::optional<SimulatedOrder> payableOrder(const BackendRequest& request, const BackendSimulator& backend) {
    auto order = backend.order(request.field("orderId").value_or(""));
    const auto fen = fenField(request, "orderAmt");
    if (!order || !fen || *fen != order->amount) return std::nullopt;
    return order;
}

// An order is charged once: a second payment of a paid order is refused.
constexpr const char* kPaid = "paid";
constexpr const char* kRespOrderPaid = "0044";
constexpr const char* kDescOrderPaid = "订单已支付";

void markPaid(SimulatedOrder order, BackendSimulator& backend) {
    order.status = kPaid;
    order.paidAt = fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(fnd::Clock::date());
    backend.updateOrder(order);
}

// "UserSignatureUpload": "signPicAscii" must be the upper-case hexadecimal text of a PNG picture whose
// upper-case MD5 is "picSign".
BackendReply userSignatureUpload(const BackendRequest& request, BackendSimulator&) {
    const std::string hex = request.field("signPicAscii").value_or("");
    const bool upperHex = hex.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    const auto bytes = upperHex ? fnd::fromHex(hex) : std::nullopt;
    const bool png = bytes && media::sniffFormat(*bytes) == media::ImageFormat::Png && media::decodePng(*bytes);
    if (!png) return BackendReply::failure("UserSignatureUpload", "0061", "签名图片格式有误");
    if (fnd::crypto::md5Hex(*bytes, true) != request.field("picSign").value_or("")) {
        return BackendReply::failure("UserSignatureUpload", "0062", "签名图片校验失败");
    }
    return BackendReply::success("UserSignatureUpload", "上传成功");
}

// The terminal number the simulator prints on the receipts of the reader with a printer.
constexpr const char* kSimTerminalNo = "10000001";

// "yyyyMMdd" as "yyyy-MM-dd" and "HHmmss" as "HH:mm:ss"; other texts as they stand.
std::string withSeparators(const std::string& digits, char separator) {
    if (digits.size() == 8) return digits.substr(0, 4) + separator + digits.substr(4, 2) + separator + digits.substr(6);
    if (digits.size() == 6) return digits.substr(0, 2) + separator + digits.substr(2, 2) + separator + digits.substr(4);
    return digits;
}

// The card number a receipt prints: the first six and last four digits of the presented test card the request
// carries, or stars when no card was presented.
std::string receiptCardNo(const BackendSimulator& backend, const BackendRequest& request) {
    const auto number = backend.cardNumberOf(request);
    return number ? fnd::maskCardNumber(*number) : "************";
}

// The receipt text of an approved card payment, items "name value" joined by ",".
std::string receiptItems(const BackendRequest& request, const std::string& trace, const std::string& cardNo) {
    return std::string("交易类型 消费,终端编号 ") + kSimTerminalNo + ",日期 " +
           withSeparators(request.field("transDate").value_or(""), '-') + ",时间 " +
           withSeparators(request.field("transTime").value_or(""), ':') + ",持卡人卡号 " + cardNo + ",交易流水号 " +
           trace;
}

// "DravikCardPay": the PIN must have arrived as a PIN block and the card data and an unpaid order must be
// there; the PIN, typed on the phone or on the reader's pad, must be the presented card's; the approval carries
// the receipt text "printInfo" (for a shopping card its purchase record "trace#date#time"). Other declines are
// scripted.
BackendReply dravikCardPay(const BackendRequest& request, BackendSimulator& backend) {
    if (!request.arrivedEncrypted("cardPassword")) return BackendReply::failure("DravikCardPay", "0050", "密码数据有误");
    const std::string cardInfo = request.field("cardInfo").value_or("");
    if (cardInfo.empty()) return BackendReply::failure("DravikCardPay", "0051", "卡数据有误");
    auto order = payableOrder(request, backend);
    if (!order) return BackendReply::failure("DravikCardPay", "0040", "订单金额有误");
    if (order->status == kPaid) return BackendReply::failure("DravikCardPay", kRespOrderPaid, kDescOrderPaid);
    switch (backend.checkCardPin(request)) {
        case BackendSimulator::CardPinVerdict::Accepted: break;
        case BackendSimulator::CardPinVerdict::Wrong: return BackendReply::failure("DravikCardPay", kRespWrongCardPin, kDescWrongCardPin);
        case BackendSimulator::CardPinVerdict::Blocked:
            return BackendReply::failure("DravikCardPay", kRespPinTriesExceeded, kDescPinTriesExceeded);
    }
    markPaid(*order, backend);
    const std::string trace = request.field("transLogNo").value_or("");
    std::string printInfo;
    char yuan[32];
    std::snprintf(yuan, sizeof yuan, "%lld.%02lld", order->amount / 100, order->amount % 100);
    if (request.field("merchantId") == "0012000001") {
        printInfo = trace + "#" + request.field("transDate").value_or("") + "#" + request.field("transTime").value_or("");
    } else {
        printInfo = receiptItems(request, trace, receiptCardNo(backend, request));
    }
    // The reader with a printer prints the receipt from a JSON object of texts.
    if (request.field("posType") == "ZENTA_M361") {
        printInfo = fnd::Json::write(fnd::Value(fnd::Dictionary{
            {"title", "银行卡签购单"},
            {"psamNo", kSimTerminalNo},
            {"cardNo", receiptCardNo(backend, request)},
            {"type", "消费"},
            {"transLogo", trace},
            {"date", fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(fnd::Clock::date())},
            {"amount", std::string(yuan)},
        }));
    }
    // The Corva reader with a printer prints the items line by line, each led by its two format digits ("11" a
    // heading, "00" a line of text); the items keep their names and values.
    if (request.field("posType") == "CORVA_PRINT" && request.field("merchantId") != "0012000001") {
        std::string lines = "11银行卡签购单";
        for (const std::string& item : fnd::text::split(printInfo, ",")) lines += ",00" + item;
        printInfo = lines + ",00金额 RMB:" + yuan;
    }
    BackendReply reply = BackendReply::success("DravikCardPay");
    reply.field("printInfo", printInfo);
    return reply;
}

// "DravikAcctPay": the password must arrive as a password block and be the user's, the code must be the
// one "GetMobileMac" sent to the user's number (the setting "backend.sim.mobileMac", after such a request)
// and not used yet, the order must not be paid yet, and the balance must cover the order, which is then
// debited; a shopping-card purchase gets its record.
BackendReply dravikAcctPay(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("DravikAcctPay", "0077", "用户名不存在！");
    if (!request.arrivedEncrypted("password") || request.field("password").value_or("") != user->password) {
        return BackendReply::failure("DravikAcctPay", "0005", "支付密码错误");
    }
    if (!backend.mobileMacValid(mobileNo, request.field("mobileMac").value_or(""))) {
        return BackendReply::failure("DravikAcctPay", "0012", "验证码错误");
    }
    auto order = payableOrder(request, backend);
    if (!order) return BackendReply::failure("DravikAcctPay", "0040", "订单金额有误");
    if (order->status == kPaid) return BackendReply::failure("DravikAcctPay", kRespOrderPaid, kDescOrderPaid);
    if (auto refused = balanceRefusal("DravikAcctPay", mobileNo, order->amount, backend)) return *refused;
    backend.useMobileMac(mobileNo);
    markPaid(*order, backend);
    BackendReply reply = BackendReply::success("DravikAcctPay");
    // A shopping-card purchase is answered with its record "trace#date#time", as on the card road.
    if (request.field("merchantId") == "0012000001") {
        reply.field("printInfo", request.field("transLogNo").value_or("") + "#" + request.field("transDate").value_or("") +
                                     "#" + request.field("transTime").value_or(""));
    }
    return reply;
}

// "DravikAcctEnquiry": the balance of the user (the request's "mobileNo", else the envelope's phone), as
// the total and the cash-available amount in fen, what of it a fast withdrawal may take today, and the points
// in hundredths.
BackendReply dravikAcctEnquiry(const BackendRequest& request, BackendSimulator& backend) {
    std::string mobileNo = request.field("mobileNo").value_or("");
    if (mobileNo.empty()) mobileNo = request.attribute("phone").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("DravikAcctEnquiry", "0077", "用户名不存在！");
    if (!backend.moneyReads(mobileNo)) {
        return BackendReply::failure("DravikAcctEnquiry", kRespMoneyUnreadable, kDescMoneyUnreadable);
    }
    BackendReply reply = BackendReply::success("DravikAcctEnquiry", "查询成功");
    reply.field("availableAmt", std::to_string(user->balance)).field("cashAvailableAmt", std::to_string(user->balance));
    reply.field("fastCashDay", std::to_string(std::min(user->balance, kFastCashDayLimit)));
    reply.field("mUserScore", std::to_string(user->points));
    return reply;
}

// Dotted version texts compared number by number ("1.10" is newer than "1.9"); a missing or non-numeric
// part counts as 0.
bool newerVersion(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& v) {
        std::vector<long long> out;
        size_t start = 0;
        while (start <= v.size()) {
            const size_t end = std::min(v.find('.', start), v.size());
            long long n = 0;
            for (size_t i = start; i < end && i < start + 9 && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
            out.push_back(n);
            start = end + 1;
        }
        return out;
    };
    auto x = parts(a), y = parts(b);
    x.resize(std::max(x.size(), y.size()));
    y.resize(x.size());
    return x > y;
}

// "GetUserInstruction": the texts newer than the client's "instrVersion", and the newest version.
BackendReply getUserInstruction(const BackendRequest& request, BackendSimulator& backend) {
    const std::string known = request.field("instrVersion").value_or("0.0.0");
    std::string newest = "0.0.0";
    fnd::Array entries;
    for (const SimulatedHelpText& text : backend.helpTexts()) {
        if (newerVersion(text.version, newest)) newest = text.version;
        if (newerVersion(text.version, known)) {
            entries.push_back(fnd::Value{{"instrCode", text.code}, {"instrContent", text.content}});
        }
    }
    BackendReply reply = BackendReply::success("GetUserInstruction");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value(std::move(entries))}, {"summary", {{"version", newest}}}});
    return reply;
}

// "GetDealControlInfo": every switch, as a member of the data object named by its key.
BackendReply getDealControlInfo(const BackendRequest&, BackendSimulator& backend) {
    fnd::Dictionary switches;
    for (const SimulatedSwitch& entry : backend.tradeSwitches()) {
        switches.set(entry.key, fnd::Value{{"status", entry.status}, {"reason", entry.reason}});
    }
    BackendReply reply = BackendReply::success("GetDealControlInfo");
    reply.jsonData(fnd::Value(std::move(switches)));
    return reply;
}

// "GetMobileMac": a code is "sent" to any number; tests read the purpose ("appType") and the kind
// ("content_type") from the request log and script refusals.
BackendReply getMobileMac(const BackendRequest& request, BackendSimulator&) {
    if (request.field("mobileNo").value_or("").empty()) return BackendReply::failure("GetMobileMac", "0011", "手机号码不能为空");
    return BackendReply::success("GetMobileMac", "发送成功");
}


// "UserInfoQuery": the record of the session's user; with "transType" "01" the registered name of the user
// the "mobileNo" names (a payee), an unknown number refused inside "result".
BackendReply userInfoQuery(const BackendRequest& request, BackendSimulator& backend) {
    auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    auto user = owner ? backend.user(*owner) : std::nullopt;
    if (!user) return BackendReply::failure("UserInfoQuery", "0066", "会话已失效");
    BackendReply reply = BackendReply::success("UserInfoQuery");
    if (request.field("transType").value_or("") == "01") {
        auto payee = backend.user(request.field("mobileNo").value_or(""));
        if (!payee) {
            reply.jsonData(fnd::Value{{"result", {{"resultCode", "0012"}, {"message", "该手机号尚未注册"}}}});
        } else {
            reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                                      {"resultBean", {{"mobileNo", payee->mobileNo}, {"realName", payee->realName}}}});
        }
        return reply;
    }
    reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                              {"resultBean",
                               {{"mobileNo", user->mobileNo},
                                {"realName", user->realName},
                                {"authenFlag", user->authenFlag},
                                {"certType", user->certType},
                                {"certPid", user->certPid},
                                {"email", user->email},
                                {"vipCert", user->vipCert},
                                {"customerId", user->customerIdText()}}}});
    return reply;
}

// "EnquiryOrder": a stored order of the session's user by its number, with its business codes, its amount
// and whether it is paid ("orderStatus" "1", else "0"); an unknown number, and the order of another user
// (or of nobody, without a session), is refused inside "result" alike.
BackendReply enquiryOrder(const BackendRequest& request, BackendSimulator& backend) {
    auto order = backend.order(request.field("orderId").value_or(""));
    const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    if (order && (!owner || order->mobileNo != *owner)) order.reset();
    BackendReply reply = BackendReply::success("EnquiryOrder");
    if (!order) {
        reply.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
        return reply;
    }
    reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                              {"resultBean",
                               {{"merchantId", order->merchantId},
                                {"productId", order->productId},
                                {"orderAmt", std::to_string(order->amount)},
                                {"orderId", order->orderId},
                                {"orderDesc", order->orderDesc},
                                {"orderStatus", order->status == kPaid ? "1" : "0"}}}});
    return reply;
}

// "GetTerminalReceipted": every user has collected a payment.
BackendReply getTerminalReceipted(const BackendRequest&, BackendSimulator&) {
    BackendReply reply = BackendReply::success("GetTerminalReceipted");
    reply.field("resultCode", "0000");
    return reply;
}

// "RetrievePassword": a known number gets the new password.
BackendReply retrievePassword(const BackendRequest& request, BackendSimulator& backend) {
    auto user = backend.user(request.field("mobileNo").value_or(""));
    if (!user) return BackendReply::failure("RetrievePassword", "0077", "用户名不存在！");
    if (request.field("mobileMac").value_or("").empty()) return BackendReply::failure("RetrievePassword", "0013", "验证码错误");
    if (request.field("certPid").value_or("") != user->certPid) {
        return BackendReply::failure("RetrievePassword", "0079", "证件号码不正确");
    }
    if (!request.arrivedEncrypted("newPassword")) return BackendReply::failure("RetrievePassword", "9003", "密码格式错误");
    user->password = request.field("newPassword").value_or("");
    backend.addUser(*user);
    return BackendReply::success("RetrievePassword", "修改密码成功");
}

// "UserRegister": a new number with a code and an encrypted password becomes a user.
BackendReply userRegister(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    if (mobileNo.empty() || backend.user(mobileNo)) return BackendReply::failure("UserRegister", "0010", "该手机号已注册");
    if (request.field("mobileMac").value_or("").empty()) return BackendReply::failure("UserRegister", "0013", "验证码错误");
    if (!request.arrivedEncrypted("password")) return BackendReply::failure("UserRegister", "9003", "密码格式错误");
    SimulatedUser user;
    user.mobileNo = mobileNo;
    user.userName = request.field("userName").value_or(mobileNo);
    user.password = request.field("password").value_or("");
    user.certType = request.field("certType").value_or("01");
    user.authenFlag = "0";  // a new user has no legal identity on record yet
    backend.addUser(user);
    return BackendReply::success("UserRegister", "注册成功");
}

}  // namespace

BackendReply answerUserInfoQuery(const BackendRequest& request, BackendSimulator& backend) {
    return userInfoQuery(request, backend);
}

BackendSimulator::Handler clientUpdate2Handler(SimulatedUpdate update) {
    return [update = std::move(update)](const BackendRequest&, BackendSimulator&) {
        fnd::Array notes;
        for (const std::string& line : update.notes) notes.push_back(fnd::Value{{"updateContent", line}});
        BackendReply reply = BackendReply::success("ClientUpdate2");
        reply.jsonData(fnd::Value{
            {"summary", {{"version", update.version}, {"must", update.must}, {"updateUrl", update.updateUrl}}},
            {"resultBean", fnd::Value(std::move(notes))}});
        return reply;
    };
}

BackendSimulator::Handler publicNoticeHandler(std::vector<SimulatedNotice> notices) {
    std::sort(notices.begin(), notices.end(),
              [](const SimulatedNotice& a, const SimulatedNotice& b) { return a.noticeCode > b.noticeCode; });
    return [notices = std::move(notices)](const BackendRequest& request, BackendSimulator& backend) {
        const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
        const bool messages = request.field("content_type") == "2";
        const std::string known = request.field("noticeCode").value_or("");
        fnd::Array rows;
        for (const SimulatedNotice& notice : notices) {
            if (!owner || notice.mobileNo != *owner || (notice.type == "2") != messages || notice.noticeCode <= known) continue;
            rows.push_back(fnd::Value{{"type", notice.type},
                                      {"noticeCode", notice.noticeCode},
                                      {"noticeTitle", notice.noticeTitle},
                                      {"noticeContent", notice.noticeContent},
                                      {"effectTime", notice.effectTime}});
        }
        BackendReply reply = BackendReply::success("GetPublicNotice");
        reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", fnd::Value(std::move(rows))}});
        return reply;
    };
}

namespace {

// "CondominiumAssetsApply" issues an assets batch number for an application of a whole, positive number of
// fen; "CondominiumAssets" pays a batch once, for the amount it was issued with, from the applicant's account
// balance: the payment names no card, password or code, only the account and the amount, and a balance short of it
// is refused as a balance payment is. A batch is an order of the applicant's under its batch number, so that
// "EnquiryOrder" tells whether it is paid.
constexpr const char* kAssetsMerchantId = "0017000001";

struct AssetsBatches {
    std::mutex lock;  // the server's threads
};

void installAssetsHandlers(BackendSimulator& simulator) {
    auto batches = std::make_shared<AssetsBatches>();
    simulator.setHandler("CondominiumAssetsApply", [batches](const BackendRequest& request, BackendSimulator& backend) {
        const std::string amount = request.field("amount").value_or("");
        const bool positive = !amount.empty() && amount.size() <= 12 &&
                              amount.find_first_not_of("0123456789") == std::string::npos &&
                              amount.find_first_not_of('0') != std::string::npos;
        if (!positive) return BackendReply::failure("CondominiumAssetsApply", "0040", "申请金额有误");
        std::lock_guard guard(batches->lock);
        auto number = backend.issueNumber(NumberSeries::AssetsBatch);
        if (!number) return BackendReply::failure("CondominiumAssetsApply", kRespNoNumberLeft, kDescNoNumberLeft);
        SimulatedOrder batch;
        batch.orderId = std::move(*number);
        batch.mobileNo = request.field("mobileNoCUS").value_or("");
        batch.merchantId = kAssetsMerchantId;
        batch.productId = "0000000000";
        batch.amount = std::stoll(amount);
        backend.addOrder(batch);
        BackendReply reply = BackendReply::success("CondominiumAssetsApply", "申请成功");
        reply.field("assetsbatchno", batch.orderId);
        return reply;
    });
    simulator.setHandler("CondominiumAssets", [batches](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard guard(batches->lock);
        auto batch = backend.order(request.field("assetsbatchno").value_or(""));
        if (!batch || batch->merchantId != kAssetsMerchantId ||
            std::to_string(batch->amount) != request.field("orderAmt").value_or("")) {
            return BackendReply::failure("CondominiumAssets", "0041", "资产批次不存在");
        }
        if (batch->status == kPaid) return BackendReply::failure("CondominiumAssets", kRespOrderPaid, kDescOrderPaid);
        if (!backend.user(batch->mobileNo)) return BackendReply::failure("CondominiumAssets", "0077", "用户名不存在！");
        if (auto refused = balanceRefusal("CondominiumAssets", batch->mobileNo, batch->amount, backend)) return *refused;
        markPaid(*batch, backend);
        return BackendReply::success("CondominiumAssets", "支付成功");
    });
}

}  // namespace

void installBackendHandlers(BackendSimulator& simulator) {
    simulator.setHandler("UserLogin", &userLogin);
    simulator.setHandler("RequestOrder", &requestOrder);
    simulator.setHandler("UserSignatureUpload", &userSignatureUpload);
    simulator.setHandler("DravikCardPay", &dravikCardPay);
    simulator.setHandler("DravikAcctPay", &dravikAcctPay);
    simulator.setHandler("DravikAcctEnquiry", &dravikAcctEnquiry);
    simulator.setHandler("GetUserInstruction", &getUserInstruction);
    simulator.setHandler("GetDealControlInfo", &getDealControlInfo);
    simulator.setHandler("ClientUpdate2", clientUpdate2Handler({}));
    simulator.setHandler("GetMobileMac", &getMobileMac);
    simulator.setHandler("GetPublicNotice", publicNoticeHandler({}));
    simulator.setHandler("UserInfoQuery", &userInfoQuery);
    simulator.setHandler("EnquiryOrder", &enquiryOrder);
    simulator.setHandler("GetTerminalReceipted", &getTerminalReceipted);
    simulator.setHandler("RetrievePassword", &retrievePassword);
    simulator.setHandler("UserRegister", &userRegister);
    installAssetsHandlers(simulator);
    // An order held for payment by its number from the start, as a shop would have made it.
    SimulatedOrder demo;
    demo.orderId = kDemoOrderId;
    demo.mobileNo = kDemoOrderOwner;
    demo.merchantId = kDemoShopMerchantId;
    demo.productId = "0000000001";
    demo.orderDesc = "演示订单";
    demo.amount = 1250;
    // As kept by a simulator before this one, when there was one.
    if (!simulator.order(kDemoOrderId)) simulator.addOrder(demo);
    installBankingHandlers(simulator);
    installBankCardHandlers(simulator);
    installLifeHandlers(simulator);
    installTravelHandlers(simulator);
    installMallHandlers(simulator);
    installPersonalHandlers(simulator);
    installAlipayHandlers(simulator);
    installPaymentWaysHandlers(simulator);
    installSecurityHandlers(simulator);
}

}  // namespace sim
