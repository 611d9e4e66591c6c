#include "app/road/Asker.h"

#include "platform/foundation/Log.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kEnquiry = "EnquiryOrder";
// The back end's word to the order's owner that it holds no such order: it was never charged.
constexpr const char* kNoSuchOrder = "订单不存在";

std::string questionKind(const std::string& payer, const std::string& orderId) {
    return std::string(kEnquiry) + " " + payer + " " + orderId;
}

}  // namespace

std::string sessionPayer() {
    return KeptOrders::numberText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or("");
}

std::optional<Payer> Payer::loggedIn() {
    std::string number = sessionPayer();
    if (number.empty() || !ModelUserInfo::userDidLogin()) return std::nullopt;
    return Payer(std::move(number));
}

OrderState orderState(const Reply& reply, const std::string& orderId) {
    if (const auto paid = orderPaid(reply, orderId)) return *paid ? OrderState::Paid : OrderState::Unpaid;
    if (reply.outcome.layer == ReplyCheck::Layer::Status && reply.outcome.message == kNoSuchOrder) {
        return OrderState::NoSuchOrder;
    }
    return OrderState::Unknown;
}

bool Asker::asking(const std::string& payer, const std::string& orderId) const {
    return requests_.out(questionKind(payer, orderId));
}

Asker::Asked Asker::enquire(const std::string& payer, const std::string& orderId, Answered answered, bool sayWhyOff,
                           std::optional<fnd::TimePoint> payableBy) {
    if (payer != sessionPayer()) return Asked::NotKept;
    const auto order = kept_->order(payer, orderId);
    if (!order) return Asked::NotKept;
    const Key key{payer, orderId};
    if (answered) {
        // The first to ask is the way that left the outcome unknown: it tells the answer of any later question
        // that no screen asks; a screen that asks hears the answer to its own question.
        tellers_.try_emplace(key, answered);
        questions_[key] = std::move(answered);
    }
    if (asking(payer, orderId)) return Asked::Out;  // its answer is heard
    if (!ModelUserInfo::userDidLogin()) {
        this->answered(*order, OrderState::Unknown, {});
        return Asked::Out;
    }
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kEnquiry), sayWhyOff)) {
        questions_.erase(key);
        return Asked::SwitchedOff;
    }
    const fnd::Dictionary fields{{"mobileNo", order->mobileNo}, {"orderId", order->orderId}};
    askedAt_[key] = Asking{fnd::Clock::now(), payableBy};
    const bool sent = road::send(
        sharedSelf(), requests_,
        road::Request(kEnquiry, fields).kind(questionKind(payer, orderId)).check(ReplyCheck::resultCode(kEnquiry)).unswitched(),
        [this, asked = *order](const Reply& reply) {
            this->answered(asked, orderState(reply, asked.orderId), reply.dictionary.value_or(fnd::Dictionary{}));
        },
        [this, asked = *order] { this->answered(asked, OrderState::Unknown, {}); });
    if (!sent) this->answered(*order, OrderState::Unknown, {});
    return Asked::Out;
}

void Asker::answered(const Order& order, OrderState state, const fnd::Dictionary& reply) {
    // The answer settles the very order it was asked for, whoever is logged in now.
    Answered teller;
    const Key key{order.mobileNo, order.orderId};
    if (const auto it = questions_.find(key); it != questions_.end()) {
        teller = std::move(it->second);
        questions_.erase(it);
    } else if (const auto owner = tellers_.find(key); owner != tellers_.end()) {
        teller = owner->second;
    }
    // An answer tells how the order stood when it was asked, not when it arrives.
    Asking asked{fnd::Clock::now(), {}};
    if (const auto at = askedAt_.find(key); at != askedAt_.end()) {
        asked = at->second;
        askedAt_.erase(at);
    }
    if (state == OrderState::NoSuchOrder && order.registered) {
        // The back end holds every order it registered for this phone: "no such order" is not its word about this
        // one (a session it does not know, another user's, its orders lost), so the order stays its payer's unknown
        // outcome; said at two logins, the person is to check it with customer service.
        fnd::Log::info(kTag, "the back end says it holds no such order of an order it registered: still not known");
        state = notHeldAgain(order) ? OrderState::NotHeld : OrderState::Unknown;
    }
    const bool unpaid = state == OrderState::Unpaid || state == OrderState::NoSuchOrder;
    if (unpaid && asked.payableBy && asked.at <= *asked.payableBy) {
        fnd::Log::info(kTag, "an order made for the buyer to pay later is not paid yet and can still be paid");
        state = OrderState::StillPayable;
    }
    if (state == OrderState::Unknown || state == OrderState::NotHeld) {
        fnd::Log::info(kTag, "the state of an order kept without a known outcome is still not known");
    } else if (state != OrderState::StillPayable) {
        if (state == OrderState::Paid) markPaid(order.mobileNo, order.orderId);
        forget(order);
    }
    if (teller) return teller(state, reply);
    if (unasked_) unasked_(order, state);
}

bool Asker::notHeldAgain(const Order& order) {
    auto kept = kept_->order(order.mobileNo, order.orderId);
    if (!kept) return false;
    const uint64_t session = ModelUserInfo::session();
    const auto [counted, first] = notHeldIn_.try_emplace(Key{order.mobileNo, order.orderId}, session);
    if ((first || counted->second != session) && kept->notHeld < Order::kNotHeldLogins) {
        counted->second = session;
        ++kept->notHeld;
        kept_->keep(*kept);
    }
    return kept->notHeld >= Order::kNotHeldLogins;
}

void Asker::settle(const Order& order, bool paid) {
    if (paid) markPaid(order.mobileNo, order.orderId);
    forget(order);
}

bool Asker::paid(const std::string& payer, const std::string& orderId) const {
    return paid_.contains(Key{payer, orderId});
}

void Asker::markPaid(const std::string& payer, const std::string& orderId) { paid_.insert(Key{payer, orderId}); }

void Asker::forget(const Order& order) {
    kept_->remove(order.mobileNo, order.orderId);
    tellers_.erase(Key{order.mobileNo, order.orderId});
    notHeldIn_.erase(Key{order.mobileNo, order.orderId});
}

}  // namespace road
