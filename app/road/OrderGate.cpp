#include "app/road/OrderGate.h"

#include <algorithm>
#include <utility>

#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";

// The place of the application's one gate: a restart puts a new one in it.
struct SharedGate {
    std::shared_ptr<OrderGate> gate;
};

}  // namespace

const char* textOf(Refusal refusal) {
    switch (refusal) {
        case Refusal::None: return nullptr;
        case Refusal::RecordUnreadable: return OrderGate::kRecordUnreadable;
        case Refusal::OutcomeUnknown: return OrderGate::kOutcomeUnknown;
        case Refusal::OrderBusy: return OrderGate::kOrderBusy;
        case Refusal::Referred: return OrderGate::kEarlierNotHeld;
    }
    return nullptr;
}

const char* OrderGate::wayName(Way way) {
    switch (way) {
        case Way::Card: return "card";
        case Way::Account: return "account";
        case Way::NoCardForm: return "noCardForm";
        case Way::NoCardPage: return "noCardPage";
        case Way::BuyerCode: return "buyerCode";
        case Way::QR: return "qr";
        case Way::Fund: return "fund";
    }
    return "";
}

OrderGate::OrderGate()
    : kept_(std::make_shared<KeptOrders>()),
      asker_(fnd::make<Asker>(kept_)),
      waiting_(std::make_shared<Waiting>(Waiting::Questions{[this] { return till_.askUnknown(); },
                                                            [this] { return hasUnknownOutcome(); },
                                                            [this] { return till_.chargeOut(); }})),
      registrationsBefore_(ModelQmOrder::registrationsTaken()) {}

std::shared_ptr<OrderGate> OrderGate::shared() {
    auto place = fnd::Shared<SharedGate>::instance();
    if (!place->gate) place->gate = fnd::make<OrderGate>();
    return place->gate;
}

std::shared_ptr<OrderGate> OrderGate::startAgain() {
    auto place = fnd::Shared<SharedGate>::instance();
    if (place->gate) fnd::RunLoop::main().cancelPerform(place->gate.get());
    place->gate = fnd::make<OrderGate>();
    return place->gate;
}

OrderGate::Till* OrderGate::handTill(TillKey) { return std::exchange(tillHanded_, true) ? nullptr : &till_; }

std::string OrderGate::aboutOrder(const std::string& head, const std::string& orderId, int32_t orderAmount) {
    std::string text = head + "\n订单号：" + orderId;
    if (orderAmount > 0) text += "\n金额：" + Money::yuanText(orderAmount) + "元";
    return text;
}

// --- the kept records ---

void OrderGate::Till::keepUnknown(const Record& record) { gate_.kept_->keep(record); }

std::optional<OrderGate::Record> OrderGate::Till::kept(const std::string& payer, const std::string& orderId) const {
    return gate_.kept_->order(payer, orderId);
}

OrderGate::Charge OrderGate::out(Record record) {
    auto mark = std::make_shared<Charge::Mark>(Charge::Mark{std::move(record), asker_, weakSelf<OrderGate>()});
    std::erase_if(out_, [](const std::weak_ptr<Charge::Mark>& weak) { return weak.expired(); });
    out_.push_back(mark);
    return Charge(std::move(mark));
}

OrderGate::Charge OrderGate::Till::outAgain(const Record& kept) { return gate_.out(kept); }

std::vector<std::shared_ptr<OrderGate::Charge::Mark>> OrderGate::outFor(const std::string& payer) const {
    std::vector<std::shared_ptr<Charge::Mark>> marks;
    for (const auto& weak : out_) {
        if (auto mark = weak.lock(); mark && mark->record.mobileNo == payer) marks.push_back(std::move(mark));
    }
    return marks;
}

bool OrderGate::isOut(const std::string& payer, const std::string& orderId) const {
    const auto marks = outFor(payer);
    return std::any_of(marks.begin(), marks.end(), [&](const auto& mark) { return mark->record.orderId == orderId; });
}

// --- charges ---

OrderGate::Charge::Mark::~Mark() {
    if (const auto held = gate.lock()) held->chargeGone();
}

void OrderGate::chargeGone() {
    if (!waiting_->waits()) return;
    // Its verdict is told at the end of the turn its reply came in; the order that waited goes on after that.
    const auto self = weakSelf<OrderGate>();
    fnd::RunLoop::main().performAfterDelay(self.lock(), "chargeGone", {}, fnd::fromSeconds(0), [self] {
        const auto gate = self.lock();
        if (!gate) return;
        fnd::RunLoop::main().performAfterDelay(gate, "chargeGone", {}, fnd::fromSeconds(0), [self] {
            if (const auto held = self.lock()) held->waiting_->goOn();
        });
    });
}

void OrderGate::Charge::settle(bool paid) {
    if (!mark_) return;
    if (const auto asker = mark_->asker.lock()) asker->settle(mark_->record, paid);
    mark_.reset();
}

void OrderGate::Charge::unanswered() { mark_.reset(); }

void OrderGate::Charge::notSent() {
    if (!mark_) return;
    if (const auto asker = mark_->asker.lock()) asker->forget(mark_->record);
    mark_.reset();
}

bool OrderGate::mayTake() {
    const auto refused = [](Refusal why) { MsgHelp::alertTitle("提示", textOf(why)); };
    const Refusal why = chargeRefusal();
    if (why == Refusal::Referred) {
        // The person was told to check it with customer service: it is never charged again, and is refused in the
        // words they read then.
        fnd::Log::info(kTag, "an order referred to customer service is not charged again");
        const auto referred = currentReferred();
        MsgHelp::alertTitle("提示", aboutOrder(kEarlierNotHeld, referred->orderId, referred->orderAmount));
        return false;
    }
    if (why != Refusal::None) {
        // A payment with no known outcome: the back end is asked, and the person hears either what became of it
        // or, without its word, why nothing is paid.
        if (why != Refusal::OutcomeUnknown || !awaitOutcome({}, refused)) refused(why);
        return false;
    }
    if (till_.tellUnreadable()) return false;
    if (const auto same = samePurchaseReferred()) {
        // The same purchase may have been paid by the referred order: told once for this order, then it may go.
        const uint64_t serial = ModelQmOrder::shareModelOrder()->serial();
        if (purchaseTold_ != std::pair{serial, same->orderId}) {
            fnd::Log::info(kTag, "an order of the same purchase as one referred to customer service is told of it");
            purchaseTold_ = std::pair{serial, same->orderId};
            MsgHelp::alertTitle("提示", aboutOrder(kEarlierNotHeld, same->orderId, same->orderAmount));
            return false;
        }
    }
    return true;
}

std::optional<OrderGate::Charge> OrderGate::Till::take(const Payer& payer, Way way) {
    if (!gate_.mayTake()) return std::nullopt;
    const auto order = ModelQmOrder::shareModelOrder();
    Record record{order->orderId(), order->orderAmount, order->merchantId, order->productId, order->merchantName,
                  payer.number(),   wayName(way)};
    record.registered = order->registered();
    if (!order->orderDescIsCardNo) record.purchase = order->orderDesc;
    keepUnknown(record);
    gate_.chargedAs_[{record.mobileNo, record.orderId}] = order->serial();
    return gate_.out(std::move(record));
}

Refusal OrderGate::chargeRefusal() const {
    // Of what holds the order, only an unknown outcome and a charge out stand against a charge of it: its
    // registration and its screen are its own.
    if (const State now = state(); now == State::Unknown || now == State::Charging) return refusalOf(now);
    return currentReferred() ? Refusal::Referred : Refusal::None;
}

namespace {

// What the kept record and the order both say of a purchase is the same (what the record does not say is not
// compared).
bool sameWhere(const std::string& kept, const std::string& order) { return kept.empty() || kept == order; }

// The kept record says of the order what the order itself says: its amount, merchant and purchase.
bool sameRegistration(const Order& kept, const ModelQmOrder& order) {
    const std::string purchase = order.orderDescIsCardNo ? std::string() : order.orderDesc;
    return (kept.orderAmount == 0 || kept.orderAmount == order.orderAmount) &&
           sameWhere(kept.merchantId, order.merchantId) && sameWhere(kept.productId, order.productId) &&
           sameWhere(kept.purchase, purchase);
}

}  // namespace

std::optional<OrderGate::Record> OrderGate::currentReferred() const {
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->hasClear() || order->orderId().empty()) return std::nullopt;
    const std::string payer = sessionPayer();
    for (Record& kept : kept_->referred(payer)) {
        if (kept.orderId != order->orderId()) continue;
        // Referred in this run: the order of the charge that kept it and no other; else the order its record
        // describes.
        if (const auto as = referredAs_.find({payer, kept.orderId}); as != referredAs_.end()) {
            if (order->isCurrent(as->second)) return std::move(kept);
        } else if (order->registration() <= registrationsBefore_ && sameRegistration(kept, *order)) {
            // Charged before this run: an order whose number a registration of this run gave is a new order of the
            // back end, whatever its number (one that lost its files numbers again), and so is never it.
            return std::move(kept);
        }
    }
    return std::nullopt;
}

std::optional<OrderGate::Record> OrderGate::samePurchaseReferred() const {
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->hasClear() || order->orderDescIsCardNo || order->orderDesc.empty()) return std::nullopt;
    for (Record& kept : kept_->referred(sessionPayer())) {
        if (kept.purchase.empty()) continue;
        if (kept.purchase != order->orderDesc || kept.merchantId != order->merchantId) continue;
        if (!sameWhere(kept.productId, order->productId)) continue;
        if (kept.orderAmount != 0 && kept.orderAmount != order->orderAmount) continue;
        // The referred order itself is refused, not told.
        if (kept.orderId == order->orderId() && currentReferred()) continue;
        return std::move(kept);
    }
    return std::nullopt;
}

bool OrderGate::Till::chargeOut() const { return !gate_.outFor(sessionPayer()).empty(); }

// --- new orders ---

bool OrderGate::unreadablePending() const { return kept_->untold() || kept_->orders().unreadable; }

void OrderGate::setAside() { kept_->setAside(); }

Refusal OrderGate::refusal() const {
    if (unreadablePending()) return Refusal::RecordUnreadable;
    return refusalOf(state());
}

Refusal OrderGate::refusalOf(State state) {
    switch (state) {
        case State::Unknown: return Refusal::OutcomeUnknown;
        case State::Ended:
        case State::Free: return Refusal::None;
        case State::Charging:
        case State::Registering:
        case State::Open:
        case State::Held: return Refusal::OrderBusy;
    }
    return Refusal::None;
}

// The one order in which what holds the current order is read (an unreadable record before all of it, refusal()).
OrderGate::State OrderGate::state() const {
    if (hasUnknownOutcome()) return State::Unknown;
    if (till_.chargeOut()) return State::Charging;
    if (!registration_.expired()) return State::Registering;
    if (!held()) return State::Free;
    if (currentPaid() || (holderParts_.ended && holderParts_.ended())) return State::Ended;
    return holderParts_.open && holderParts_.open() ? State::Open : State::Held;
}

Refusal OrderGate::admit() {
    const Refusal why = refusal();
    if (why == Refusal::RecordUnreadable) {
        setAside();
        kept_->told();  // the caller tells it
    }
    till_.askUnknown();
    return why;
}

bool OrderGate::awaitOutcome(GoOn goOn, Refused refused) {
    if (const Refusal why = refusal(); why != Refusal::RecordUnreadable && why != Refusal::OutcomeUnknown) return false;
    waiting_->wait(std::move(goOn), [refused = std::move(refused)] {
        if (refused) refused(Refusal::OutcomeUnknown);
    });
    if (till_.tellUnreadable()) return true;
    switchedOff_ = false;
    if (till_.askUnknown() || switchedOff_) return true;  // a switch that is off has told, and ended the wait
    // Nothing can ask (the payer is not logged in): nothing waits.
    waiting_->drop();
    return false;
}

bool OrderGate::Till::askUnknown() {
    bool pending = false;
    for (const Record& record : unknownOutcomes()) {
        if (record.notHeld >= Order::kNotHeldLogins) {
            // Asking again would learn nothing: the person is to check it with customer service.
            tellNotHeld(record);
            pending = true;
        } else if (asking(record.mobileNo, record.orderId) ||
                   enquire(record.mobileNo, record.orderId) == Asker::Asked::Out) {
            pending = true;
        }
    }
    return pending;
}

bool OrderGate::Till::asking(const std::string& payer, const std::string& orderId) const {
    return gate_.asker_->asking(payer, orderId);
}

void OrderGate::Till::tellUnasked(Asker::Teller teller) { gate_.asker_->setTeller(std::move(teller)); }

std::shared_ptr<void> OrderGate::registering() {
    auto token = std::make_shared<int>(0);
    registration_ = token;
    return token;
}

std::shared_ptr<void> OrderGate::hold() { return hold(Holder{}); }

std::shared_ptr<void> OrderGate::hold(Holder holder) {
    auto token = std::make_shared<int>(0);
    holder_ = token;
    holderParts_ = std::move(holder);
    heldSerial_ = ModelQmOrder::shareModelOrder()->serial();
    heldSession_ = ModelUserInfo::session();
    return token;
}

bool OrderGate::currentPaid() const {
    return asker_->paid(sessionPayer(), ModelQmOrder::shareModelOrder()->orderId());
}

void OrderGate::chooseDrop() {
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->hasClear()) return;
    dropChosen_ = order->serial();
}

bool OrderGate::dropChosen() const {
    return dropChosen_ && ModelQmOrder::shareModelOrder()->isCurrent(*dropChosen_);
}

bool OrderGate::awaitCharge(GoOn goOn, Refused refused) {
    if (!till_.chargeOut()) return false;
    fnd::Log::info(kTag, "a new order waits for the charge out to end");
    waiting_->wait(std::move(goOn), [refused = std::move(refused)] {
        if (refused) refused(Refusal::OutcomeUnknown);
    }, true);
    return true;
}

void OrderGate::closeEnded() {
    if (state() != State::Ended) return;
    const Holder holder = holderParts_;
    if (holder.close) holder.close();
}

std::shared_ptr<void> OrderGate::askDrop() {
    ++questionsUp_;
    return std::shared_ptr<void>(nullptr, [gate = weakSelf<OrderGate>()](void*) {
        const auto held = gate.lock();
        if (!held || --held->questionsUp_ > 0 || !held->held()) return;
        const Holder holder = held->holderParts_;
        if (holder.kept) holder.kept();
    });
}

bool OrderGate::dropHeld() {
    if (!heldOnly()) return false;
    const Holder holder = holderParts_;  // the screen's close lets its hold go
    if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(false);
    if (holder.close) holder.close();
    ModelQmOrder::clearOrder();
    return true;
}

void OrderGate::Till::paidElsewhere(const std::string& payer, const std::string& orderId) {
    gate_.asker_->markPaid(payer, orderId);
    const auto order = ModelQmOrder::shareModelOrder();
    if (!gate_.held() || order->orderId() != orderId || payer != sessionPayer()) return;
    fnd::Log::info(kTag, "an order the back end holds paid is closed where it is still open");
    const Holder holder = gate_.holderParts_;
    if (const auto outcome = order->outcome) outcome(true);
    if (holder.close) holder.close();
    ModelQmOrder::clearOrder();
}

bool OrderGate::held() const {
    const auto order = ModelQmOrder::shareModelOrder();
    // An order screen of a session that has ended (its user logged out) holds nothing for the next one.
    return !holder_.expired() && order->isCurrent(heldSerial_) && heldSession_ == ModelUserInfo::session();
}

// --- unknown outcomes ---

std::vector<OrderGate::Record> OrderGate::Till::unknownOutcomes() const {
    const std::string payer = sessionPayer();
    std::vector<Record> records;
    for (Record& record : gate_.kept_->orders().orders) {
        // A charge of the payer whose request is out is out, not unknown, whatever session it went out in; one the
        // person has been told to check with customer service holds nothing any more.
        if (record.mobileNo == payer && !record.referred && !gate_.isOut(payer, record.orderId)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

bool OrderGate::Till::unknown(const std::string& orderId) const {
    const auto records = unknownOutcomes();
    return !orderId.empty() &&
           std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.orderId == orderId; });
}

Asker::Asked OrderGate::Till::enquire(const std::string& payer, const std::string& orderId, Asker::Answered answered,
                                      bool sayWhyOff, std::optional<fnd::TimePoint> payableBy) {
    const Asker::Asked asked = gate_.asker_->enquire(payer, orderId, std::move(answered), sayWhyOff, payableBy);
    if (asked == Asker::Asked::SwitchedOff) {
        // The switch's reason has been shown; an order waiting for the answer is not made.
        gate_.switchedOff_ = true;
        gate_.waiting_->refuse(false);
    }
    return asked;
}

// --- watch until ---

void OrderGate::Till::madeToPayLater(Charge& charge, int64_t validity) {
    if (!charge.mark_) return;
    Record& record = charge.mark_->record;
    // The deadline made once, kept with the record (as kept, or as taken when it is no longer kept), and read back
    // from it the one way (PayLater).
    auto kept = gate_.kept_->order(record.mobileNo, record.orderId);
    Record& made = kept ? *kept : record;
    PayLater::made(made, validity, fnd::Clock::date().secondsSince1970);
    if (kept) gate_.kept_->keep(*kept);
    record.payableUntil = made.payableUntil;
    record.qrValidity = made.qrValidity;
    watchUntil(charge);
}

bool OrderGate::Till::watchUntil(Charge& charge) {
    if (!charge.mark_) return false;
    Record& record = charge.mark_->record;
    const auto left = PayLater::left(record, fnd::Clock::date().secondsSince1970);
    if (!left) return false;
    record.payableBy = fnd::Clock::now() + fnd::fromSeconds(*left);
    return true;
}

void OrderGate::Till::watchedOut(const Charge& charge) {
    if (!charge.mark_) return;
    auto kept = gate_.kept_->order(charge.mark_->record.mobileNo, charge.mark_->record.orderId);
    if (!kept || !kept->madeToPayLater()) return;
    kept->payableUntil = 0;
    kept->qrValidity = 0;
    gate_.kept_->keep(*kept);
}

// --- ends ---

std::vector<EndToTell> OrderGate::Till::ends() { return gate_.kept_->ends(); }

void OrderGate::Till::keepEnd(const EndToTell& end) { gate_.kept_->keepEnd(end); }

void OrderGate::Till::dropEnd(const std::string& payer, const std::string& orderId) {
    gate_.kept_->removeEnd(payer, orderId);
}

void OrderGate::Till::tellEnd(const EndToTell& end, const std::string& text, std::function<void()> read) {
    Waiting::Told told;
    told.read = [gate = gate_.weakSelf<OrderGate>(), payer = end.payer, orderId = end.orderId, read = std::move(read)] {
        if (const auto held = gate.lock()) held->kept_->removeEnd(payer, orderId);
        if (read) read();
    };
    told.ofSession = true;
    told.about = "end " + end.payer + " " + end.orderId;
    gate_.waiting_->tell(text, std::move(told));
}

void OrderGate::Till::endRead(const std::string& payer, const std::string& orderId) {
    gate_.kept_->removeEnd(payer, orderId);
    gate_.waiting_->goOnFor(payer);
}

void OrderGate::Till::tellNotHeld(const Record& record) {
    if (record.referred) return;
    Waiting::Told told;
    told.read = [gate = gate_.weakSelf<OrderGate>(), payer = record.mobileNo, orderId = record.orderId] {
        const auto held = gate.lock();
        if (!held) return;
        // Known from now on by the charge of this run that kept it, if any: a new order numbered the same is not it.
        const std::pair<std::string, std::string> key{payer, orderId};
        if (const auto as = held->chargedAs_.find(key); as != held->chargedAs_.end()) held->referredAs_[key] = as->second;
        held->kept_->refer(payer, orderId);
    };
    told.ofSession = true;
    told.about = "not held " + record.mobileNo + " " + record.orderId;
    gate_.waiting_->tell(aboutOrder(kEarlierNotHeld, record.orderId, record.orderAmount), std::move(told));
}

// --- the order that waits ---

void OrderGate::Till::refuseWaiting(bool tell) { gate_.waiting_->refuse(tell); }

void OrderGate::Till::sessionEnded() { gate_.waiting_->sessionEnded(); }

bool OrderGate::Till::tellUnreadable() {
    if (gate_.tellingUnreadable_) return true;
    if (!gate_.unreadablePending()) return false;
    gate_.setAside();
    gate_.tellingUnreadable_ = true;
    Waiting::Told told;
    told.read = [gate = gate_.weakSelf<OrderGate>()] {
        const auto held = gate.lock();
        if (!held) return;
        held->tellingUnreadable_ = false;
        held->kept_->told();
    };
    gate_.waiting_->tell(kRecordUnreadable, std::move(told));
    return true;
}

}  // namespace road
