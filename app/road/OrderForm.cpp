#include "app/road/OrderForm.h"

#include "app/road/OrderGate.h"
#include "app/road/Request.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/RecordText.h"

namespace road {

namespace {

constexpr const char* kRequestOrder = "RequestOrder";
constexpr const char* kRegistered = "订单请求成功！";
constexpr const char* kUnreadable = "请求失败，请重试！";
constexpr const char* kNoReply = "网络连接失败";

// A reply field that names an amount: "orderAmt", "realAmt", "payAmount" and the like.
bool namesAmount(const std::string& key) {
    const auto endsWith = [&key](std::string_view tail) {
        return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("Amt") || endsWith("amt") || endsWith("Amount") || endsWith("amount");
}

}  // namespace

bool sellsOutside(const std::string& merchantId) {
    const auto list = fnd::Json::read(fnd::Settings::current().text(kOutsideMerchantsSetting).value_or(""));
    if (merchantId.empty() || !list || !list->array()) return false;
    for (const fnd::Value& entry : *list->array()) {
        if (entry.isText() && entry.stringValue() == merchantId) return true;
    }
    return false;
}

ModelQmOrder::Form orderFields(const OrderForm& form) {
    ModelQmOrder::Form fields;
    fields.orderType = form.orderType.value_or(0);
    fields.merchantId = form.merchantId;
    fields.productId = form.productId;
    // An outside order's name is the back end's, taken when the order is registered.
    fields.merchantName = form.outside ? std::string() : form.merchantName;
    fields.outside = form.outside;
    fields.mobileNo = form.mobileNo.value_or("");
    fields.orderAmount = Money::fitsOrderAmount(form.amount) ? static_cast<int32_t>(form.amount) : 0;
    fields.orderDesc = form.orderDesc;
    fields.orderDescIsCardNo = form.orderDescIsCardNo;
    fields.orderRemark = form.orderRemark;
    for (const PayWay& way : form.payWays) fields.payTypeDics.set(way.code, fnd::Value(way.label));
    fields.needHandsign = form.needHandsign;
    fields.orderId = form.orderId;
    fields.transLogo = form.transLogo.value_or("");
    fields.feeCode = form.feeCode.value_or("");
    fields.blesstype = form.blesstype.value_or("");
    fields.sendWord = form.sendWord.value_or("");
    fields.cardPayType = form.cardPayType.value_or("");
    fields.c2corderid = form.c2corderid.value_or("");
    fields.cardid = form.cardid.value_or("");
    fields.cardnum = form.cardnum.value_or("");
    fields.cardPayFields = form.cardPayFields;
    fields.accountPayFields = form.accountPayFields;
    fields.payNote = form.payNote;
    fields.viewController = form.viewController;
    fields.outcome = form.outcome;
    fields.afterApproval = form.afterApproval;
    return fields;
}

namespace {

enum class Filled { Made, Refused, Waits };

// What refuses the form itself, whatever order is in hand.
const char* ownRefusal(const OrderForm& form, bool charges) {
    if (form.outside && !sellsOutside(form.merchantId)) return kMerchantRefused;
    if (charges && !Money::chargeable(form.amount)) return ModelQmOrder::kAmountRefused;
    return nullptr;
}

// The open unpaid order or the new one: the person chooses; a new order that goes on is made again by `goOn`.
void offerInPlaceOfOpenOrder(OrderGate::GoOn goOn) {
    auto alert = fnd::make<ui::AlertView>("提示", kOpenOrder, std::weak_ptr<ui::AlertViewDelegate>{},
                                          std::string(kKeepOpenOrder), std::vector<std::string>{kDropOpenOrder});
    // While the question is up, a read of the open order that has sent all it needs is held: kept, it goes on.
    auto asked = std::make_shared<std::shared_ptr<void>>(OrderGate::shared()->askDrop());
    alert->setButtonHandler([goOn = std::move(goOn), asked](int index) {
        if (index != 1) return asked->reset();
        // The open order is dropped, and a read of it ends unpaid with its card; when something of it went out
        // before the question, the new order is made again with the person's choice, and waits for that to end (fill).
        const auto gate = OrderGate::shared();
        if (!gate->heldOnly() || !gate->dropHeld()) gate->chooseDrop();
        asked->reset();
        goOn();
    });
    alert->show();
}

// While the session's user has a payment with no known outcome, the new order waits for the back end's word
// (asked now): `goOn` makes it again once that outcome is settled and told, and `refusedLater` hears why not
// when the word does not come. Nothing can ask: refused at once.
Filled fill(const OrderForm& form, bool charges, const MessageSink& sink, OrderGate::GoOn goOn,
            OrderGate::Refused refusedLater, bool offersDrop = false) {
    const auto gate = OrderGate::shared();
    const char* refusal = nullptr;
    const bool dropChosen = offersDrop && goOn && gate->dropChosen();
    if (const Refusal now = gate->refusal(); now == Refusal::RecordUnreadable || now == Refusal::OutcomeUnknown) {
        if (gate->awaitOutcome(std::move(goOn), std::move(refusedLater))) return Filled::Waits;
        // the order in hand stays
        refusal = textOf(gate->refusal() != Refusal::None ? gate->refusal() : Refusal::OutcomeUnknown);
    } else if (dropChosen && gate->state() == OrderGate::State::Charging) {
        // The order the person dropped is being charged: the new one waits for the charge's end.
        if (gate->awaitCharge(std::move(goOn), std::move(refusedLater))) return Filled::Waits;
        refusal = OrderGate::kOrderBusy;
    } else if (offersDrop && gate->heldOnly() && (refusal = ownRefusal(form, charges))) {
        // the open order stays as it is
    } else if (dropChosen && gate->heldOnly()) {
        gate->dropHeld();
        return fill(form, charges, sink, std::move(goOn), std::move(refusedLater), offersDrop);
    } else if (offersDrop && gate->heldOnly() && goOn) {
        offerInPlaceOfOpenOrder(std::move(goOn));
        return Filled::Waits;
    } else if ((refusal = textOf(gate->admit()))) {
        // the order in hand stays as it is
    } else if (form.outside && !sellsOutside(form.merchantId)) {
        refusal = kMerchantRefused;
    } else if (charges && !Money::chargeable(form.amount)) {
        ModelQmOrder::clearOrder();
        refusal = ModelQmOrder::kAmountRefused;
    } else {
        // An order whose payment ended on its screen gives the new one its place.
        gate->closeEnded();
        ModelQmOrder::shareModelOrder()->fill(orderFields(form));
    }
    if (refusal && sink) sink(refusal);
    return refusal ? Filled::Refused : Filled::Made;
}

OrderGate::Refused toldBy(const MessageSink& sink) {
    return [sink](Refusal why) {
        if (sink) sink(textOf(why));
    };
}

}  // namespace

bool fillOrder(const OrderForm& form, const MessageSink& sink, OrderGate::GoOn goOn) {
    return fill(form, true, sink, std::move(goOn), toldBy(sink), true) == Filled::Made;
}

bool fillEnquiry(const OrderForm& form, const MessageSink& sink) {
    return fill(form, false, sink, nullptr, toldBy(sink)) == Filled::Made;
}

bool pay(Screen& screen, const OrderForm& form, const MessageSink& sink) {
    // Made again from the same screen once an earlier payment's outcome is settled; an order that is then
    // not made ends, for whoever hears its end, as not paid.
    std::weak_ptr<fnd::Object> seller = screen.requestSender();
    auto goOn = [seller, form, sink] {
        const auto object = seller.lock();
        auto* again = dynamic_cast<Screen*>(object.get());
        if ((!again || !pay(*again, form, sink)) && form.outcome) form.outcome(false);
    };
    auto refusedLater = [sink, outcome = form.outcome](Refusal why) {
        if (sink) sink(textOf(why));
        if (outcome) outcome(false);
    };
    switch (fill(form, true, sink, std::move(goOn), std::move(refusedLater))) {
        case Filled::Made: screen.goOrderView(); return true;
        case Filled::Waits: return true;
        case Filled::Refused: return false;
    }
    return false;
}

}  // namespace road

namespace road {

bool amountsDiffer(const fnd::Dictionary& reply, int32_t shown) {
    for (const char* key : {"orderAmt", "realAmt"}) {
        if (!reply.contains(key)) return true;
    }
    for (const auto& [key, value] : reply) {
        if (!namesAmount(key)) continue;
        const auto fen = ModelQmOrder::fenAmount(recordText(value).value_or(""));
        if (!fen || *fen != shown) return true;
    }
    return false;
}

bool registerOrder(Screen& screen, ModelQmOrder::OrderRequest completion) {
    auto order = ModelQmOrder::shareModelOrder();
    // Neither twice at once, nor over an order that is held for payment or whose payment is not settled.
    if (OrderGate::shared()->busy()) return false;
    if (switchedOff(ModelTradeControl::TradeControlKey(kRequestOrder, order->productId, order->merchantId))) {
        return false;
    }
    order->orderRequest = std::move(completion);
    // Every field is sent; a missing value goes as the empty text.
    fnd::Dictionary fields{
        {"merchantId", order->merchantId},
        {"mobileNo", recordText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or("")},
        {"productId", order->productId},
        {"orderAmt", std::to_string(order->orderAmount)},
        {"orderDesc", order->orderDesc},
        {"orderRemark", order->orderRemark},
        {"payTool", "01"},
    };
    if (order->orderDescIsCardNo) fields.set(PyConn::kCardNumberFields, "orderDesc");
    // The order is busy from here until the registration has ended, whichever way it ends.
    auto registration = std::make_shared<std::shared_ptr<void>>(OrderGate::shared()->registering());
    const int32_t shown = order->orderAmount;
    // A copy: the completion may register the next order, which replaces the stored one.
    const auto finish = [](bool success, const std::string& message) {
        const ModelQmOrder::OrderRequest done = ModelQmOrder::shareModelOrder()->orderRequest;
        if (done) done(success, message);
    };
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
    const bool sent = send(
        screen, Request(kRequestOrder, std::move(fields)).unswitched(),
        OnReply([registration, shown, finish](const Reply& reply) {
            registration->reset();
            MsgHelp::defaultMsgHelp()->stopHUDmessage();
            if (!reply.dictionary) return finish(false, kUnreadable);
            if (!reply.answers()) return;  // a reply of another request changes nothing
            if (!reply.passed()) return finish(false, reply.outcome.message.value_or(""));
            // What is shown is what is charged: an amount to pay other than the one shown, or none that
            // reads as whole fen within an order's range, refuses the order before any card is read.
            if (amountsDiffer(*reply.dictionary, shown)) return finish(false, ModelQmOrder::kAmountRefused);
            auto registered = ModelQmOrder::shareModelOrder();
            registered->setOrderId(recordText((*reply.dictionary)["orderId"]).value_or(""));
            registered->takeRegistration(*reply.dictionary);
            registered->orderAmount = shown;
            registered->realAmount = shown;
            finish(true, kRegistered);
        }),
        [registration, finish] {
            registration->reset();
            finish(false, kNoReply);
        });
    if (!sent) {
        registration->reset();
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
    }
    return sent;
}

}  // namespace road
