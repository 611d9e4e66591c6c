/*
 * Settles an order whose payment outcome is unknown by asking the back end about it. Login hands
 * the kept order to the shared ModelQmOrder, whose callback leads to the request; the reply either
 * settles the order and tells the user, or reports the outcome as still unknown. Each path that
 * ends without a verdict reports back to the model.
 */
#include "app/OrderEnquiry.h"

#include "app/road/ReplyCheck.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelTradeControl.h"

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kEnquiry = "EnquiryOrder";

}  // namespace

std::shared_ptr<OrderEnquiry> OrderEnquiry::shared() { return fnd::Shared<OrderEnquiry>::instance(); }

void OrderEnquiry::userLoggedIn() {
    const auto order = ModelQmOrder::shareModelOrder();
    const auto kept = order->unsettled();
    if (!kept) return;
    // The screen that paid it still asks while its order is the current one; otherwise this does.
    if (!order->asksFor(*kept)) {
        // The callback holds its own copy of the order, because the local one ends with this
        // function. It is registered before the outcome is asked for below.
        order->outcomeUnknown(*kept, [kept = *kept] { shared()->ask(kept); });
    }
    order->askOutcome();
}

void OrderEnquiry::tellSettled(bool paid) {
    tellThenGoOn("提示", paid ? ModelQmOrder::kEarlierPaid : ModelQmOrder::kEarlierNotPaid);
}

void OrderEnquiry::tellThenGoOn(const std::string& title, const std::string& message) {
    auto alert = fnd::make<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("知道了"));
    alert->setButtonHandler([](int) { ModelQmOrder::shareModelOrder()->goOnWaiting(); });
    alert->show();
}

void OrderEnquiry::ask(const ModelQmOrder::Unsettled& order) {
    if (gate_.out(kEnquiry)) return;  // its answer settles it
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kEnquiry))) {
        // The switch's reason has been shown.
        ModelQmOrder::shareModelOrder()->outcomeStillUnknown(false);
        return;
    }
    const fnd::Dictionary fields{{"mobileNo", order.mobileNo}, {"orderId", order.orderId}};
    const bool sent = road::send(
        sharedSelf(), gate_, road::Request(kEnquiry, fields).check(road::ReplyCheck::resultCode(kEnquiry)).unswitched(),
        [this, order](const road::Reply& reply) { answered(order, reply); },
        [] { ModelQmOrder::shareModelOrder()->outcomeStillUnknown(); });
    // A request that could not be sent is reported here, as no reply will come to do it.
    if (!sent) ModelQmOrder::shareModelOrder()->outcomeStillUnknown();
}

void OrderEnquiry::answered(const ModelQmOrder::Unsettled& order, const road::Reply& reply) {
    const auto model = ModelQmOrder::shareModelOrder();
    const auto paid = road::orderPaid(reply, order.orderId);
    // Three cases: empty means the reply gives no verdict, while true and false are both verdicts.
    // This tests for a verdict, not for payment.
    if (!paid) {
        fnd::Log::info(kTag, "the state of an order kept without a known outcome is still not known");
        model->outcomeStillUnknown();
        return;
    }
    // Settled before the alert shows, since dismissing the alert lets a waiting order go on.
    model->outcomeSettled(order.orderId);
    tellSettled(*paid);
}
