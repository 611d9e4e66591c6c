#include "app/road/OrderGate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/road/Charge.h"
#include "app/road/KeptOrders.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kEnquiry = "EnquiryOrder";
// The back end's word to the order's owner that it holds no such order: it was never charged.
constexpr const char* kNoSuchOrder = "订单不存在";

std::string sessionMobileNo() {
    return KeptOrders::numberText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or("");
}

}  // namespace

std::string sessionPayer() { return sessionMobileNo(); }

Verdict verdictOf(const Reply& reply) {
    if (reply.passed()) return Verdict::Paid;
    // Only the back end's own code for this very request refuses it.
    if (reply.outcome.layer == ReplyCheck::Layer::RespCode && !reply.outcome.code.empty()) return Verdict::Refused;
    return Verdict::None;
}

OrderState orderState(const Reply& reply, const std::string& orderId) {
    if (const auto paid = orderPaid(reply, orderId)) return *paid ? OrderState::Paid : OrderState::Unpaid;
    if (reply.outcome.layer == ReplyCheck::Layer::Status && reply.outcome.message == kNoSuchOrder) {
        return OrderState::NoSuchOrder;
    }
    return OrderState::Unknown;
}

const char* textOf(Refusal refusal) {
    switch (refusal) {
        case Refusal::None: return nullptr;
        case Refusal::RecordUnreadable: return OrderGate::kRecordUnreadable;
        case Refusal::OutcomeUnknown: return OrderGate::kOutcomeUnknown;
        case Refusal::OrderBusy: return OrderGate::kOrderBusy;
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

std::shared_ptr<OrderGate> OrderGate::shared() { return fnd::Shared<OrderGate>::instance(); }

// --- the kept records ---

void OrderGate::keepUnknown(const Record& record) {
    if (KeptOrders::keep(record)) tellPending_ = true;
}

void OrderGate::settle(const Record& record) {
    if (KeptOrders::remove(record.mobileNo, record.orderId)) tellPending_ = true;
    tellers_.erase(Key{record.mobileNo, record.orderId});
    payable_.erase(Key{record.mobileNo, record.orderId});
}

void OrderGate::payableUntil(const std::string& payer, const std::string& orderId, fnd::TimePoint until) {
    payable_[Key{payer, orderId}] = until;
    // By the wall clock, the one that goes on across a restart, rounded up: never final before the back end is.
    const double left = fnd::toSeconds(until - fnd::Clock::now());
    const auto seconds = static_cast<int64_t>(std::ceil(fnd::Clock::date().secondsSince1970 + left));
    const auto records = KeptOrders::orders().orders;
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.mobileNo == payer && r.orderId == orderId; });
    if (same == records.end()) return;
    Record record = *same;
    record.payableUntil = seconds;
    keepUnknown(record);
}

void OrderGate::watchStillPayable() {
    const std::string payer = sessionMobileNo();
    if (payer.empty()) return;
    const double now = fnd::Clock::date().secondsSince1970;
    // The longest a QR made by this phone can be paid, by what the phone itself knows: a kept time is a hint within
    // it, never beyond it; one that does not read, or reads as past (the wall clock may have jumped since), is read
    // as the longest from now.
    const double longest = road::Charge::longestPayableSeconds();
    for (const Record& record : unknownOutcomes()) {
        const Key key{record.mobileNo, record.orderId};
        const bool madeToPayLater = record.way == wayName(Way::QR) || record.payableUntil != 0;
        if (!madeToPayLater || payable_.contains(key) || askingFor(payer, record.orderId)) continue;
        double left = record.payableUntil > 0 ? static_cast<double>(record.payableUntil) - now : -1;
        if (!(left > 0 && left <= longest)) left = longest;
        const fnd::TimePoint until = fnd::Clock::now() + fnd::fromSeconds(left);
        payable_[key] = until;
        auto mark = std::make_shared<Charge::Mark>(Charge::Mark{record});
        std::erase_if(out_, [](const std::weak_ptr<Charge::Mark>& weak) { return weak.expired(); });
        out_.push_back(mark);
        road::Charge::watchKept(Charge(std::move(mark)), until);
    }
}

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

Verdict OrderGate::Charge::end(const Reply& reply) {
    const Verdict verdict = verdictOf(reply);
    if (!mark_) return verdict;
    if (verdict != Verdict::None) {
        if (verdict == Verdict::Paid) OrderGate::shared()->paid_.insert(Key{mark_->record.mobileNo, mark_->record.orderId});
        OrderGate::shared()->settle(mark_->record);
    } else {
        fnd::Log::info(kTag, "a charge's reply carries no verdict: its outcome is not known");
    }
    mark_.reset();
    return verdict;
}

void OrderGate::Charge::unanswered() { mark_.reset(); }

void OrderGate::Charge::notSent() {
    if (!mark_) return;
    OrderGate::shared()->settle(mark_->record);
    mark_.reset();
}

bool OrderGate::mayTake() {
    const auto refused = [](Refusal why) { MsgHelp::alertTitle("提示", textOf(why)); };
    if (const Refusal why = chargeRefusal(); why != Refusal::None) {
        // A payment with no known outcome: the back end is asked, and the person hears either what became of it
        // or, without its word, why nothing is paid.
        if (why != Refusal::OutcomeUnknown || !awaitOutcome({}, refused)) refused(why);
        return false;
    }
    return !tellUnreadable();
}

std::optional<OrderGate::Charge> OrderGate::take(Way way) {
    // A charge is its payer's: without a session (the back end may have just ended it) none is taken.
    if (sessionMobileNo().empty() || !ModelUserInfo::userDidLogin()) {
        fnd::Log::info(kTag, "no charge is taken without a logged-in payer");
        return std::nullopt;
    }
    if (!mayTake()) return std::nullopt;
    const auto order = ModelQmOrder::shareModelOrder();
    auto mark = std::make_shared<Charge::Mark>(Charge::Mark{Record{order->orderId(), order->orderAmount,
                                                                   order->merchantId, order->productId,
                                                                   order->merchantName, sessionMobileNo(),
                                                                   wayName(way)}});
    keepUnknown(mark->record);
    std::erase_if(out_, [](const std::weak_ptr<Charge::Mark>& weak) { return weak.expired(); });
    out_.push_back(mark);
    return Charge(std::move(mark));
}

Refusal OrderGate::chargeRefusal() const {
    if (hasUnknownOutcome()) return Refusal::OutcomeUnknown;
    return chargeOut() ? Refusal::OrderBusy : Refusal::None;
}

bool OrderGate::chargeOut() const { return !outFor(sessionMobileNo()).empty(); }

// --- new orders ---

bool OrderGate::unreadablePending() const {
    const auto& defaults = fnd::UserDefaults::standard();
    return tellPending_ || KeptOrders::orders().unreadable ||
           (defaults.hasUnreadableFile() && toldFile_ != defaults.unreadableFile());
}

void OrderGate::setAside() {
    if (KeptOrders::setAside()) tellPending_ = true;
    toldFile_ = fnd::UserDefaults::standard().unreadableFile();
}

Refusal OrderGate::refusal() const {
    if (unreadablePending()) return Refusal::RecordUnreadable;
    if (hasUnknownOutcome()) return Refusal::OutcomeUnknown;
    return busy() ? Refusal::OrderBusy : Refusal::None;
}

OrderGate::State OrderGate::state() const {
    if (hasUnknownOutcome()) return State::Unknown;
    if (chargeOut()) return State::Charging;
    if (!registration_.expired()) return State::Registering;
    if (!held()) return State::Free;
    return !currentPaid() && holderParts_.open && holderParts_.open() ? State::Open : State::Held;
}

bool OrderGate::busy() const { return state() != State::Free; }

Refusal OrderGate::admit() {
    const Refusal why = refusal();
    if (why == Refusal::RecordUnreadable) {
        setAside();
        tellPending_ = false;  // the caller tells it
    }
    askUnknown();
    return why;
}

bool OrderGate::awaitOutcome(GoOn goOn, Refused refused) {
    if (!unreadablePending() && !hasUnknownOutcome()) return false;
    waitingGoOn_ = std::move(goOn);
    waitingRefused_ = std::move(refused);
    waitingSession_ = ModelUserInfo::session();
    if (tellUnreadable()) return true;
    switchedOff_ = false;
    if (askUnknown() || switchedOff_) return true;  // a switch that is off has told, and ended the wait
    // Nothing can ask (the payer is not logged in): nothing waits.
    waitingGoOn_ = nullptr;
    waitingRefused_ = nullptr;
    return false;
}

bool OrderGate::askUnknown() {
    bool pending = false;
    for (const Record& record : unknownOutcomes()) {
        if (askingFor(record.mobileNo, record.orderId) || ask(record.orderId)) pending = true;
    }
    return pending;
}

std::shared_ptr<void> OrderGate::registering() {
    auto token = std::make_shared<int>(0);
    registration_ = token;
    return token;
}

std::shared_ptr<void> OrderGate::hold(Holder holder) {
    auto token = std::make_shared<int>(0);
    holder_ = token;
    holderParts_ = std::move(holder);
    heldSerial_ = ModelQmOrder::shareModelOrder()->serial();
    heldSession_ = ModelUserInfo::session();
    return token;
}

bool OrderGate::heldOnly() const { return state() == State::Open && !unreadablePending(); }

bool OrderGate::currentPaid() const {
    return paid_.contains(Key{sessionMobileNo(), ModelQmOrder::shareModelOrder()->orderId()});
}

bool OrderGate::dropHeld() {
    if (!heldOnly()) return false;
    const Holder holder = holderParts_;  // the screen's close lets its hold go
    if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(false);
    if (holder.close) holder.close();
    ModelQmOrder::clearOrder();
    return true;
}

void OrderGate::paidElsewhere(const std::string& payer, const std::string& orderId) {
    paid_.insert(Key{payer, orderId});
    const auto order = ModelQmOrder::shareModelOrder();
    if (!held() || order->orderId() != orderId || payer != sessionMobileNo()) return;
    fnd::Log::info(kTag, "an order the back end holds paid is closed where it is still open");
    const Holder holder = holderParts_;
    if (const auto outcome = order->outcome) outcome(true);
    if (holder.close) holder.close();
    ModelQmOrder::clearOrder();
}

bool OrderGate::held() const {
    const auto order = ModelQmOrder::shareModelOrder();
    // An order screen of a session that has ended (its user logged out) holds nothing for the next one.
    return !holder_.expired() && heldSerial_ == order->serial() && !order->hasClear() &&
           heldSession_ == ModelUserInfo::session();
}

// --- unknown outcomes ---

std::vector<OrderGate::Record> OrderGate::unknownOutcomes() const {
    const std::string payer = sessionMobileNo();
    std::vector<Record> records;
    for (Record& record : KeptOrders::orders().orders) {
        // A charge of the payer whose request is out is out, not unknown, whatever session it went out in.
        if (record.mobileNo == payer && !isOut(payer, record.orderId)) records.push_back(std::move(record));
    }
    return records;
}

bool OrderGate::hasUnknownOutcome() const { return !unknownOutcomes().empty(); }

bool OrderGate::unknown(const std::string& orderId) const {
    const auto records = unknownOutcomes();
    return !orderId.empty() &&
           std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.orderId == orderId; });
}

bool OrderGate::asking(const std::string& orderId) const { return askingFor(sessionMobileNo(), orderId); }

bool OrderGate::askingFor(const std::string& payer, const std::string& orderId) const {
    return requests_.out(std::string(kEnquiry) + " " + payer + " " + orderId);
}

bool OrderGate::askFor(const std::string& payer, const std::string& orderId, Answered answered) {
    if (payer != sessionMobileNo()) return false;
    return ask(orderId, std::move(answered));
}

bool OrderGate::ask(const std::string& orderId, Answered answered) {
    const std::string payer = sessionMobileNo();
    const auto records = KeptOrders::orders().orders;
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const Record& r) { return r.orderId == orderId && r.mobileNo == payer; });
    if (record == records.end()) return false;
    const Key key{payer, orderId};
    if (answered) {
        // The first to ask is the way that left the outcome unknown: it tells the answer of any later question
        // that no screen asks; a screen that asks hears the answer to its own question.
        tellers_.try_emplace(key, answered);
        questions_[key] = std::move(answered);
    }
    if (askingFor(payer, orderId)) return true;  // its answer is heard
    const Record asked = *record;
    // The back end answers an order to its owner alone: asked only while its payer is logged in.
    if (!ModelUserInfo::userDidLogin()) {
        this->answered(asked, OrderState::Unknown, {});
        return true;
    }
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kEnquiry))) {
        // The switch's reason has been shown; an order waiting for the answer is not made.
        switchedOff_ = true;
        stillUnknown(false);
        return false;
    }
    const fnd::Dictionary fields{{"mobileNo", asked.mobileNo}, {"orderId", asked.orderId}};
    askedAt_[key] = fnd::Clock::now();
    const std::string kind = std::string(kEnquiry) + " " + payer + " " + orderId;
    const bool sent = road::send(
        sharedSelf(), requests_,
        road::Request(kEnquiry, fields).kind(kind).check(ReplyCheck::resultCode(kEnquiry)).unswitched(),
        [this, asked](const Reply& reply) {
            this->answered(asked, orderState(reply, asked.orderId), reply.dictionary.value_or(fnd::Dictionary{}));
        },
        [this, asked] { this->answered(asked, OrderState::Unknown, {}); });
    if (!sent) this->answered(asked, OrderState::Unknown, {});
    return true;
}

void OrderGate::answered(const Record& record, OrderState state, const fnd::Dictionary& reply) {
    // The answer settles the very record it was asked for, whoever is logged in now.
    Answered teller;
    const Key key{record.mobileNo, record.orderId};
    if (const auto it = questions_.find(key); it != questions_.end()) {
        teller = std::move(it->second);
        questions_.erase(it);
    } else if (const auto owner = tellers_.find(key); owner != tellers_.end()) {
        teller = owner->second;
    }
    // An answer tells how the order stood when it was asked, not when it arrives.
    fnd::TimePoint asked = fnd::Clock::now();
    if (const auto at = askedAt_.find(key); at != askedAt_.end()) {
        asked = at->second;
        askedAt_.erase(at);
    }
    const bool unpaid = state == OrderState::Unpaid || state == OrderState::NoSuchOrder;
    if (const auto payable = payable_.find(key); payable != payable_.end() && unpaid) {
        if (asked <= payable->second) {
            fnd::Log::info(kTag, "an order made for the buyer to pay later is not paid yet and can still be paid");
            state = OrderState::StillPayable;
        } else {
            payable_.erase(payable);
        }
    }
    if (state == OrderState::Unknown) {
        fnd::Log::info(kTag, "the state of an order kept without a known outcome is still not known");
    } else if (state != OrderState::StillPayable) {
        if (state == OrderState::Paid) paid_.insert(key);
        settle(record);
    }
    if (teller) return teller(state, reply);
    if (state == OrderState::Unknown || state == OrderState::StillPayable) return stillUnknown();
    tellThenGoOn("提示", state == OrderState::Paid ? kEarlierPaid : kEarlierNotPaid);
}

void OrderGate::userLoggedIn() {
    // What is still to be told to this payer is told now, and leaves the preferences as it is told. An end whose
    // word does not read is not told: its order is asked about instead.
    const std::string payer = sessionMobileNo();
    auto [ends, setAside] = KeptOrders::ends();
    if (setAside) tellPending_ = true;
    tellUnreadable();
    if (!payer.empty()) {
        std::vector<EndToTell> mine;
        std::vector<EndToTell> others;
        for (EndToTell& told : ends) (told.payer == payer ? mine : others).push_back(std::move(told));
        if (!mine.empty()) {
            for (const EndToTell& told : mine) {
                if (!told.paid) keepUnknown(Record{told.orderId, told.orderAmount, "", "", "", payer, ""});
            }
            KeptOrders::writeEnds(others);
            const size_t words = std::count_if(mine.begin(), mine.end(), [](const EndToTell& t) { return t.paid.has_value(); });
            for (const EndToTell& told : mine) {
                if (!told.paid) continue;
                std::string text = *told.paid ? kEarlierPaid : kEarlierNotPaid;
                // Several at once: each says which order it is about.
                if (words > 1) {
                    text += "\n订单号：" + told.orderId;
                    if (told.orderAmount > 0) text += "\n金额：" + Money::yuanText(told.orderAmount) + "元";
                }
                tellThenGoOn("提示", text);
            }
        }
    }
    watchStillPayable();
    askUnknown();
}

void OrderGate::tellEarlier(const std::string& payer, const std::string& orderId, int32_t orderAmount, bool paid) {
    if (paid) paidElsewhere(payer, orderId);
    if (payer == sessionMobileNo() && ModelUserInfo::userDidLogin()) {
        tellThenGoOn("提示", paid ? kEarlierPaid : kEarlierNotPaid);
        return;
    }
    // Kept with the records at once: a quit or a crash before the payer is back does not lose it. What is kept
    // already is read strictly first, never overwritten.
    auto [ends, setAside] = KeptOrders::ends();
    if (setAside) tellPending_ = true;
    ends.push_back(EndToTell{payer, orderId, orderAmount, paid});
    KeptOrders::writeEnds(ends);
}

bool OrderGate::waitingGone() {
    if (waitingSession_ == ModelUserInfo::session() && ModelUserInfo::userDidLogin()) return false;
    waitingGoOn_ = nullptr;
    waitingRefused_ = nullptr;
    return true;
}

void OrderGate::goOnWaiting() {
    if (waitingGone()) return;
    if (tellingUnreadable_ || openTells_ > 0 || (!waitingGoOn_ && !waitingRefused_)) return;
    // Each of the user's unknown outcomes is settled and told before the waiting order goes on.
    if (askUnknown()) return;
    if (hasUnknownOutcome()) return stillUnknown();
    waitingRefused_ = nullptr;
    if (const GoOn goOn = std::exchange(waitingGoOn_, nullptr)) goOn();
}

void OrderGate::stillUnknown(bool tell) {
    if (waitingGone()) return;
    waitingGoOn_ = nullptr;
    const Refused refused = std::exchange(waitingRefused_, nullptr);
    if (tell && refused) refused(Refusal::OutcomeUnknown);
}

void OrderGate::tellThenGoOn(const std::string& title, const std::string& message, std::function<void()> then) {
    auto alert = fnd::make<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("知道了"));
    ++shared()->openTells_;
    alert->setButtonHandler([then = std::move(then)](int) {
        const auto gate = OrderGate::shared();
        if (gate->openTells_ > 0) --gate->openTells_;
        if (then) then();
        gate->goOnWaiting();
    });
    alert->show();
}

bool OrderGate::tellUnreadable() {
    if (tellingUnreadable_) return true;
    if (!unreadablePending()) return false;
    setAside();
    tellingUnreadable_ = true;
    auto alert = fnd::make<ui::AlertView>("提示", kRecordUnreadable, std::weak_ptr<ui::AlertViewDelegate>{},
                                          std::string("知道了"));
    alert->setButtonHandler([](int) {
        const auto gate = OrderGate::shared();
        gate->tellingUnreadable_ = false;
        gate->tellPending_ = false;
        gate->goOnWaiting();
    });
    alert->show();
    return true;
}

}  // namespace road
