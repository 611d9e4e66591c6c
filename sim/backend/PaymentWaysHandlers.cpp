// The simulator's answers for the rest of the payment flow: the two card-not-present ways, the terminal
// lookup by PSAM number, the user's trade records (the payments the simulator took, then invented ones on the
// days before today) and the terminals and cards bound to the user, which are invented.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/FeatureHandlers.h"
#include "sim/backend/FieldBlocks.h"
#include "sim/backend/TradeWays.h"

namespace sim {

namespace {

// The stored order a payment names, when its amount in fen is the one paid.
std::optional<SimulatedOrder> orderPaid(const BackendRequest& request, const BackendSimulator& backend) {
    auto order = backend.order(request.field("orderId").value_or(""));
    const std::string amount = request.field("orderAmt").value_or("");
    if (!order || amount.empty() || amount.size() > 12 || amount.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(amount) != order->amount) {
        return std::nullopt;
    }
    return order;
}

// "NoCardPay": the web way's first step names the payment by an id the second step asks the page for.
BackendReply noCardPay(const BackendRequest& request, BackendSimulator& backend) {
    auto order = orderPaid(request, backend);
    if (!order) return BackendReply::failure("NoCardPay.Req", "0040", "订单金额有误");
    BackendReply reply = BackendReply::success("NoCardPay.Req");
    reply.field("RESULT", "0000").field("RESULT_MSG", "").field("id", "NC" + order->orderId);
    return reply;
}

// "NoCardNC0002": the partner's page for the id ("backend.sim.noCardPayUrl" with the id as its query).
BackendReply noCardNC0002(const BackendRequest& request, BackendSimulator&) {
    const std::string page = fnd::Settings::current().text("backend.sim.noCardPayUrl").value_or("");
    const std::string id = request.field("bankId").value_or("");
    BackendReply reply = BackendReply::success("NoCardNC0002");
    if (page.empty() || id.empty()) {
        reply.jsonData(fnd::Value{{"resultBean", {{"RESULT", "0009"}, {"RESULT_MSG", "无卡支付暂不可用"}}}});
    } else {
        reply.jsonData(fnd::Value{{"resultBean", {{"RESULT", "0000"}, {"url", page + "?id=" + id}}}});
    }
    return reply;
}

// "HXNoCardPay": "cardInfo" must decrypt under the card-not-present key to a debit card's six "|" fields
// (type 1) or a credit card's seven (type 2); the card number beside it ("blesstype", decrypted) must be the
// one inside, and so must a debit card's password ("sendword", a PIN block); the order must be payable and not
// paid yet.
BackendReply hxNoCardPay(const BackendRequest& request, BackendSimulator& backend) {
    const auto cipher = fnd::text::base64Decode(request.field("cardInfo").value_or(""));
    const auto plain = cipher ? decryptFieldBlock(backend.config().noCardKeyPem, fnd::toHex(*cipher, true)) : std::nullopt;
    const auto fields = plain ? fnd::text::split(*plain, "|") : std::vector<std::string>{};
    const bool debit = fields.size() == 6 && fields[3] == "1";
    const bool credit = fields.size() == 7 && fields[3] == "2";
    if (!debit && !credit) return BackendReply::failure("HXNoCardPay.Req", "0052", "卡信息有误");
    if (request.field("blesstype").value_or("") != fields[4] ||
        (debit && (!request.arrivedEncrypted("sendword") || request.field("sendword").value_or("") != fields[5]))) {
        return BackendReply::failure("HXNoCardPay.Req", "0052", "卡信息有误");
    }
    auto order = orderPaid(request, backend);
    if (!order) return BackendReply::failure("HXNoCardPay.Req", "0040", "订单金额有误");
    // An order is charged once, whichever way paid it.
    if (order->status == "paid") return BackendReply::failure("HXNoCardPay.Req", "0044", "订单已支付");
    order->status = "paid";
    backend.updateOrder(*order);
    return BackendReply::success("HXNoCardPay.Req", "支付成功");
}

// "QmGetPsamStatus": a 16-character PSAM is a terminal of the demo branch, flag "1", 300.00 yuan owed.
BackendReply qmGetPsamStatus(const BackendRequest& request, BackendSimulator&) {
    if (request.field("psamid").value_or("").size() != 16) {
        return BackendReply::failure("QmGetPsamStatus", "0070", "设备号有误");
    }
    BackendReply reply = BackendReply::success("QmGetPsamStatus");
    reply.field("flag", "1")
        .field("branchname", "演示分公司")
        .field("termDevType2", "30000")
        .field("branchremark", "演示终端")
        .field("describe", "");
    return reply;
}

std::string yuanText(long long fen) {
    char yuan[32];
    std::snprintf(yuan, sizeof yuan, "%s%lld.%02lld", fen < 0 ? "-" : "", std::llabs(fen) / 100, std::llabs(fen) % 100);
    return yuan;
}

// A payment the simulator took, as a record: approved ones are money out of the payer ("payTag" 1), declined
// ones moved nothing (no tag) and say why.
fnd::Value tradeRow(const SimulatedTrade& trade) {
    const TradeWay* way = tradeWay(trade.requestName);
    if (!way) way = &kTradeWays[0];
    const bool approved = trade.respCode == "0000";
    const std::string amount = yuanText(trade.amount);
    return fnd::Value{{"transName", way->transName},
                      {"status", approved ? std::string("成功") : "失败：" + trade.respDesc},
                      {"mobileno", trade.mobileNo},
                      {"account", trade.cardNo.empty() ? trade.mobileNo : trade.cardNo},
                      {"payType", way->payType},
                      {"mobileno2", trade.merchantId},
                      {"account2", trade.orderId},
                      {"bizAmount", amount},
                      {"fee", "0.00"},
                      {"amount", amount},
                      {"payTag", approved ? "1" : ""},
                      {"balance", trade.balance ? yuanText(*trade.balance) : ""},
                      {"localDate", trade.date},
                      {"localTime", trade.time}};
}

// Twenty-five invented movements of the account, one a day on the days before today (by the simulator's
// clock), newest first: a top-up is money in ("payTag" 0), a purchase, a payment or a transfer money out (1),
// and each row's balance is the one after it.
fnd::Array seededRecords() {
    struct Kind {
        const char* name;
        bool moneyIn;
    };
    static const Kind kKinds[] = {
        {"账户充值", true}, {"刷卡消费", false}, {"手机号付款", false}, {"话费充值", false}, {"转账", false}};
    fnd::Array rows;
    const fnd::Date today = fnd::Clock::date();
    const auto dayOf = fnd::DateFormatter::posix("yyyyMMdd");
    long long balance = 100000;  // fen
    for (int i = 0; i < 25; ++i) {
        const Kind& kind = kKinds[i % 5];
        const long long amount = 1250 + 100 * i;
        char time[16], fee[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", 9 + i % 10, (7 * i) % 60, (13 * i) % 60);
        std::snprintf(fee, sizeof fee, "%d.%02d", i % 2, (i * 5) % 100);
        const std::string date = dayOf.format(fnd::Date{today.secondsSince1970 - 86400.0 * (i + 1)});
        rows.push_back(fnd::Value{{"transName", kind.name},
                                  {"status", i == 4 ? "处理中" : "成功"},
                                  {"mobileno", "13800138000"},
                                  {"account", "6222****" + std::to_string(1000 + i)},
                                  {"payType", i % 3 == 0 ? "账户支付" : "刷卡支付"},
                                  {"mobileno2", "13900139000"},
                                  {"account2", "6217****" + std::to_string(2000 + i)},
                                  {"bizAmount", yuanText(amount)},
                                  {"fee", fee},
                                  {"amount", yuanText(amount)},
                                  {"payTag", kind.moneyIn ? "0" : "1"},
                                  {"balance", yuanText(balance)},
                                  {"localDate", date},
                                  {"localTime", time}});
        // The next row, a day older, ends at the balance before this movement.
        balance += kind.moneyIn ? -amount : amount;
    }
    return rows;
}

// "getDravikDetailNew": the payments the user ("mobileNo") made here, newest first, then the seeded movements,
// in pages of ten.
BackendReply tradeRecords(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    PagedList records;
    records.style = PagingStyle::IsLast;
    records.pageField = "offset";
    records.firstPage = 0;
    records.pageSize = 10;
    const auto trades = backend.trades();
    for (auto trade = trades.rbegin(); trade != trades.rend(); ++trade) {
        if (!mobileNo.empty() && trade->mobileNo == mobileNo) records.rows.push_back(tradeRow(*trade));
    }
    for (fnd::Value& row : seededRecords()) records.rows.push_back(std::move(row));
    return pagedHandler("getDravikDetailNew", std::move(records))(request, backend);
}

// "QueryBindTerminalAndCard": two terminals of the user; the second has no cards, and one card of the
// first has no bank.
BackendReply queryBindTerminalAndCard(const BackendRequest&, BackendSimulator&) {
    BackendReply reply = BackendReply::success("QueryBindTerminalAndCard", "查询成功");
    reply.jsonData(fnd::Value{
        {"resultBean",
         fnd::Array{fnd::Value{{"terminalId", "0123456789ABCDEF"},
                               {"bindCards", fnd::Array{fnd::Value{{"cardNo", "6222****0001"}, {"bankId", "ICBC"}},
                                                        fnd::Value{{"cardNo", "6217****0002"}, {"bankId", "CCB"}},
                                                        fnd::Value{{"cardNo", "6228****0003"}, {"bankId", ""}}}}},
                    fnd::Value{{"terminalId", "FEDCBA9876543210"}, {"bindCards", fnd::Array{}}}}}});
    return reply;
}

}  // namespace

bool BackendSimulator::noCardPagePaid(const std::string& pageUrl) {
    const std::string page = fnd::Settings::current().text("backend.sim.noCardPayUrl").value_or("");
    const std::string prefix = page + "?id=NC";
    if (page.empty() || !pageUrl.starts_with(prefix)) return false;
    const auto paying = payingLock();
    auto order = this->order(pageUrl.substr(prefix.size()));
    if (!order || order->status == "paid") return false;
    order->status = "paid";
    if (!updateOrder(*order)) return false;
    recordPaidOrder("NoCardPay", *order);
    return true;
}

void installPaymentWaysHandlers(BackendSimulator& simulator) {
    simulator.setHandler("NoCardPay", &noCardPay);
    simulator.setHandler("NoCardNC0002", &noCardNC0002);
    simulator.setHandler("HXNoCardPay", &hxNoCardPay);
    simulator.setHandler("QmGetPsamStatus", &qmGetPsamStatus);
    simulator.setHandler("getDravikDetailNew", &tradeRecords);
    simulator.setHandler("QueryBindTerminalAndCard", &queryBindTerminalAndCard);
}

}  // namespace sim
