#include "protocol/ModelQmOrder.h"

#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/ViewController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/RecordText.h"

namespace {
constexpr const char* kRequestOrder = "RequestOrder";
constexpr const char* kNoReply = "网络连接失败";
}  // namespace

std::optional<int32_t> ModelQmOrder::fenAmount(std::string_view text) {
    // The amount reader's exact fen, written without a point.
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    const auto fen = Money::exactFen(text, true);
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return static_cast<int32_t>(*fen);
}

std::shared_ptr<ModelQmOrder> ModelQmOrder::shareModelOrder() { return fnd::Shared<ModelQmOrder>::instance(); }

void ModelQmOrder::clearOrder() { shareModelOrder()->clearOrderElements(); }

void ModelQmOrder::clearOrderElements() {
    for (std::string* text : {&merchantName, &merchantId, &productId, &mobileNo, &orderId_, &transLogo, &orderDesc,
                              &orderRemark, &c2corderid, &cardPayType, &cardid, &cardnum, &blesstype, &sendWord,
                              &feeCode}) {
        text->clear();
    }
    viewController.reset();
    cardPayFields = {};
    accountPayFields = {};
    payNote.clear();
    outcome = nullptr;
    afterApproval = nullptr;
    orderType = 0;
    realAmount = 0;
    orderAmount = 0;
    needHandsign = false;
    orderDescIsCardNo = false;
    outside = false;
    hasClear_ = true;
}

void ModelQmOrder::setOrderId(std::string orderId) {
    orderId_ = std::move(orderId);
    hasClear_ = false;
}

bool ModelQmOrder::fill(const Form& form) {
    if (busy()) return false;
    clearOrderElements();
    ++serial_;
    orderType = form.orderType;
    merchantId = form.merchantId;
    productId = form.productId;
    merchantName = form.merchantName;
    mobileNo = form.mobileNo;
    orderAmount = form.orderAmount;
    orderDesc = form.orderDesc;
    orderDescIsCardNo = form.orderDescIsCardNo;
    orderRemark = form.orderRemark;
    payTypeDics = form.payTypeDics;
    needHandsign = form.needHandsign;
    outside = form.outside;
    if (form.orderId) setOrderId(*form.orderId);
    transLogo = form.transLogo;
    feeCode = form.feeCode;
    blesstype = form.blesstype;
    sendWord = form.sendWord;
    cardPayType = form.cardPayType;
    c2corderid = form.c2corderid;
    cardid = form.cardid;
    cardnum = form.cardnum;
    cardPayFields = form.cardPayFields;
    accountPayFields = form.accountPayFields;
    payNote = form.payNote;
    viewController = form.viewController;
    outcome = form.outcome;
    afterApproval = form.afterApproval;
    return true;
}

bool ModelQmOrder::busy() const {
    if (registration_.anyOut()) return true;
    return !holder_.expired() && heldSerial_ == serial_ && !hasClear_;
}

std::shared_ptr<void> ModelQmOrder::hold() {
    auto token = std::make_shared<int>(0);
    holder_ = token;
    heldSerial_ = serial_;
    return token;
}

bool ModelQmOrder::requestOrder(OrderRequest completion) {
    auto order = shareModelOrder();
    // Neither twice at once, nor over an order that an order screen holds for payment.
    if (order->busy()) return false;
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kRequestOrder, order->productId,
                                                                            order->merchantId))) {
        return false;
    }
    order->orderRequest = std::move(completion);
    // Every field is sent; a missing value goes as the empty text.
    fnd::Dictionary params{
        {"application", kRequestOrder},
        {"merchantId", order->merchantId},
        {"mobileNo", recordText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or("")},
        {"productId", order->productId},
        {"orderAmt", std::to_string(order->orderAmount)},
        {"orderDesc", order->orderDesc},
        {"orderRemark", order->orderRemark},
        {"payTool", "01"},
        {"obj_loading", "正在操作,请稍候..."},
    };
    if (order->orderDescIsCardNo) params.set(PyConn::kCardNumberFields, "orderDesc");
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
    order->registration_.send(kRequestOrder,
                              [&] { return PyConn::AsyncRequest(order, AppDelegateServices::apiURLString(), params); });
    return true;
}

void ModelQmOrder::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    registration_.end(*request);
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    const auto reply = PyConn::parseRequest(*request);
    // A copy: the completion may register the next order, which replaces the stored one.
    const OrderRequest completion = orderRequest;
    auto finish = [&](bool success, const std::string& message) {
        if (completion) completion(success, message);
    };
    if (!reply) return finish(false, "请求失败，请重试！");
    const fnd::Dictionary& r = *reply;
    if (r["application"].stringValue() != kRequestOrder) return;
    if (recordText(r["respCode"]) != "0000") return finish(false, recordText(r["respDesc"]).value_or(""));
    // The amounts to charge are taken as they are or not at all: never clamped or cut.
    const auto amount = fenAmount(recordText(r["orderAmt"]).value_or(""));
    const auto real = fenAmount(recordText(r["realAmt"]).value_or(""));
    if (!amount || !real) return finish(false, kAmountRefused);
    setOrderId(recordText(r["orderId"]).value_or(""));
    orderAmount = *amount;
    realAmount = *real;
    takeRegistration(r);
    finish(true, "订单请求成功！");
}

void ModelQmOrder::takeRegistration(const fnd::Dictionary& reply) {
    if (outside) merchantName = recordText(reply["merchantName"]).value_or("");
}

void ModelQmOrder::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    registration_.end(*request);
    const OrderRequest completion = orderRequest;
    if (completion) completion(false, kNoReply);
}
