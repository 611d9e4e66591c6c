// The simulator's answers for the Alipay payment of an order: one Alipay order per paid-for order (its number
// is the order's id, kept by the simulator with its orders), pre-created by the QR way ("DravikAlipay2") or paid
// by the buyer's code ("DravikAlipay1"); its state ("HomeLifeHL0005"), the list of the orders made for one order text
// ("HomeLifeHL0006", ten a page from page 0) and one order ("HomeLifeHL0007"). The QR picture of a pre-created
// order is a page of the plain HTTP side ("alipayQr?outTradeNo="), and the buyer's wallet pays it there
// ("alipayQrPay?outTradeNo="). An order already paid, by any way, is neither pre-created, charged by code nor
// paid by its QR, as the card payment refuses it. A pre-order's QR is payable for the simulator's QR validity
// from when it was made; after it the Alipay order is closed unpaid (kAlipayStates) and the wallet is
// refused, until a new pre-order of the order makes a new QR.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/QrCode.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {
namespace {

constexpr size_t kPageSize = 10;

// The invented text a buyer's phone reads from the QR picture of an Alipay order.
std::string qrText(const std::string& outTradeNo) { return "SIMQR" + outTradeNo; }

fnd::Value record(const SimulatedAlipayOrder& order) {
    return fnd::Value{{"out_trade_no", order.outTradeNo}, {"order_status", alipayStateName(order.shownState()).code},
                      {"order_date", order.date},          {"order_time", order.time},
                      {"price", order.price},              {"totalfee", order.totalfee}};
}

bool allDigits(const std::string& text, size_t min, size_t max) {
    return text.size() >= min && text.size() <= max && text.find_first_not_of("0123456789") == std::string::npos;
}

// A payment of either way: the order must be the simulator's and the amount the one the way charges.
BackendReply pay(const BackendRequest& request, BackendSimulator& backend, bool byCode) {
    const std::string name = byCode ? "DravikAlipay1" : "DravikAlipay2";
    const std::string replyName = name + ".Req";
    const std::string orderId = request.field("orderId").value_or("");
    const auto order = backend.order(orderId);
    if (!order) return BackendReply::failure(replyName, "0080", "订单不存在");
    if (order->status == "paid") return BackendReply::failure(replyName, "0083", "订单已支付");
    const std::string amount = request.field("orderAmt").value_or("");
    if (!allDigits(amount, 1, 10) || amount.find_first_not_of('0') == std::string::npos) {
        return BackendReply::failure(replyName, "0081", "订单金额有误");
    }
    const std::string code = request.field("dynamicId").value_or("");
    if (byCode && !allDigits(code, 16, 24)) return BackendReply::failure(replyName, "0082", "付款码无效");

    const long long fen = std::stoll(amount);
    char yuan[32];
    std::snprintf(yuan, sizeof yuan, "%lld.%02lld", fen / 100, fen % 100);
    // A charge is handled under the paying lock: the Alipay order is read and replaced in one step.
    SimulatedAlipayOrder entry = backend.alipayOrder(orderId).value_or(SimulatedAlipayOrder{orderId});
    if (entry.state == AlipayState::Paid) return BackendReply::failure(replyName, "0083", "订单已支付");
    entry.state = byCode ? AlipayState::Paid : AlipayState::PreCreated;
    entry.date = request.field("transDate").value_or("");
    entry.time = request.field("transTime").value_or("");
    entry.price = request.field("price").value_or("");
    entry.totalfee = yuan;
    entry.cmobile = request.field("orderDesc").value_or("");
    entry.payableUntil = fnd::Clock::now() + backend.qrValidity();
    backend.putAlipayOrder(std::move(entry));
    if (byCode) {
        SimulatedOrder paid = *order;
        paid.status = "paid";
        backend.updateOrder(paid);
        return BackendReply::success(replyName, "支付成功");
    }
    BackendReply reply = BackendReply::success(replyName, "预下单成功");
    reply.jsonData(fnd::Value{{"pic_url", backend.newsUrl() + "alipayQr?outTradeNo=" + orderId}});
    return reply;
}

}  // namespace

void installAlipayHandlers(BackendSimulator& simulator) {
    simulator.setHandler("DravikAlipay2", [](const BackendRequest& request, BackendSimulator& backend) {
        return pay(request, backend, false);
    });
    simulator.setHandler("DravikAlipay1", [](const BackendRequest& request, BackendSimulator& backend) {
        return pay(request, backend, true);
    });
    simulator.setHandler("HomeLifeHL0005", [](const BackendRequest& request, BackendSimulator& backend) {
        const auto order = backend.alipayOrder(request.field("outTradeNo").value_or(""));
        if (!order) return BackendReply::failure("HomeLifeHL0005", "0084", "支付宝订单不存在");
        BackendReply reply = BackendReply::success("HomeLifeHL0005", "查询成功");
        reply.field("transDate", request.field("transDate").value_or(""));
        reply.field("transTime", request.field("transTime").value_or(""));
        reply.jsonData(fnd::Value{{"resultBean", {{"RESULT", "0000"}, {"RESULT_MSG", alipayStateName(order->shownState()).text}}}});
        return reply;
    });
    simulator.setHandler("HomeLifeHL0006", [](const BackendRequest& request, BackendSimulator& backend) {
        const std::string cmobile = request.field("cmobile").value_or("");
        const std::string page = request.field("page").value_or("0");
        const size_t first = allDigits(page, 1, 4) ? std::stoul(page) * kPageSize : 0;
        fnd::Array rows;
        size_t total = 0;
        for (const auto& order : backend.alipayOrders()) {
            if (order.cmobile != cmobile) continue;
            if (total >= first && total < first + kPageSize) rows.push_back(record(order));
            ++total;
        }
        BackendReply reply = BackendReply::success("HomeLifeHL0006", "查询成功");
        reply.jsonData(fnd::Value{{"resultBean",
                                   {{"orderList", fnd::Value(std::move(rows))},
                                    {"totalPage", std::to_string((total + kPageSize - 1) / kPageSize)}}}});
        return reply;
    });
    simulator.setHandler("HomeLifeHL0007", [](const BackendRequest& request, BackendSimulator& backend) {
        const auto order = backend.alipayOrder(request.field("outTradeNo").value_or(""));
        if (!order) return BackendReply::failure("HomeLifeHL0007", "0084", "支付宝订单不存在");
        BackendReply reply = BackendReply::success("HomeLifeHL0007", "查询成功");
        reply.jsonData(fnd::Value{{"resultBean", {{"order", fnd::Value(fnd::Array{record(*order)})}}}});
        return reply;
    });
    // The buyer's wallet pays a pre-created order by its QR: "支付成功", or 404 for no QR shown, 409 for an
    // order paid already, by any way (its QR's own payment too), and 410 for a QR past its validity.
    simulator.setNewsHandler("alipayQrPay", [](const BackendRequest& request, BackendSimulator& backend) {
        BackendSimulator::Answer answer;
        answer.contentType = "text/plain; charset=utf-8";
        const std::string outTradeNo = request.field("outTradeNo").value_or("");
        const auto paying = backend.payingLock();
        auto entry = backend.alipayOrder(outTradeNo);
        auto order = backend.order(outTradeNo);
        if (!entry || !order) {
            answer.status = 404;
            answer.body = "not found";
        } else if (order->status == "paid" || entry->state == AlipayState::Paid) {
            answer.status = 409;
            answer.body = "订单已支付";
        } else if (entry->expired()) {
            answer.status = 410;
            answer.body = "二维码已过期";
        } else {
            entry->state = AlipayState::Paid;
            backend.putAlipayOrder(*entry);
            order->status = "paid";
            backend.updateOrder(*order);
            backend.recordPaidOrder("DravikAlipay2", *order);
            answer.body = "支付成功";
        }
        return answer;
    });
    // The QR picture of a pre-created order; any other number is not found.
    simulator.setNewsHandler("alipayQr", [](const BackendRequest& request, BackendSimulator& backend) {
        BackendSimulator::Answer answer;
        const std::string outTradeNo = request.field("outTradeNo").value_or("");
        const bool known = backend.alipayOrder(outTradeNo).has_value();
        const media::QrEncoding code = known ? media::encodeQr(qrText(outTradeNo), 300) : media::QrEncoding{};
        if (!code.image) {
            answer.status = 404;
            answer.contentType = "text/plain; charset=utf-8";
            answer.body = "not found";
            return answer;
        }
        const fnd::Bytes png = media::encodePng(*code.image);
        answer.contentType = "image/png";
        answer.body.assign(png.begin(), png.end());
        return answer;
    });
}

WalletPayment BackendSimulator::walletPays(const std::string& qrText) {
    constexpr std::string_view kPrefix = "SIMQR";
    if (!qrText.starts_with(kPrefix)) return WalletPayment::Refused;
    const int status = handleNewsGet("/newsManagePlatform/alipayQrPay", {{"outTradeNo", qrText.substr(kPrefix.size())}},
                                     "127.0.0.1")
                           .status;
    return status == 200 ? WalletPayment::Paid : status == 410 ? WalletPayment::Expired : WalletPayment::Refused;
}

}  // namespace sim
