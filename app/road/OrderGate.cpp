#include "app/road/OrderGate.h"

#include <algorithm>
#include <utility>

#include "app/road/KeptOrders.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";

}  // namespace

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

OrderGate::OrderGate()
    : asker_(fnd::make<Asker>([](const Order&, OrderState state) {
          // An answer to a question no way asked: told as an earlier order's, or, without the back end's word,
          // the waiting order is refused.
          const auto gate = OrderGate::shared();
          if (state == OrderState::Unknown || state == OrderState::StillPayable) return gate->stillUnknown();
          gate->tell(state == OrderState::Paid ? kEarlierPaid : kEarlierNotPaid);
      })) {}

std::shared_ptr<OrderGate> OrderGate::shared() { return fnd::Shared<OrderGate>::instance(); }

// --- the kept records ---

void OrderGate::keepUnknown(const Record& record) { KeptOrders::keep(record); }

OrderGate::Charge OrderGate::out(Record record) {
    auto mark = std::make_shared<Charge::Mark>(Charge::Mark{std::move(record)});
    std::erase_if(out_, [](const std::weak_ptr<Charge::Mark>& weak) { return weak.expired(); });
    out_.push_back(mark);
    return Charge(std::move(mark));
}

OrderGate::Charge OrderGate::outAgain(const Record& kept) { return out(kept); }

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

void OrderGate::Charge::settle(bool paid) {
    if (!mark_) return;
    OrderGate::shared()->asker().settle(mark_->record, paid);
    mark_.reset();
}

void OrderGate::Charge::unanswered() { mark_.reset(); }

void OrderGate::Charge::notSent() {
    if (!mark_) return;
    OrderGate::shared()->asker().forget(mark_->record);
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

std::optional<OrderGate::Charge> OrderGate::take(const Payer& payer, Way way) {
    if (!mayTake()) return std::nullopt;
    const auto order = ModelQmOrder::shareModelOrder();
    Record record{order->orderId(), order->orderAmount, order->merchantId, order->productId, order->merchantName,
                  payer.number(),   wayName(way)};
    keepUnknown(record);
    return out(std::move(record));
}

Refusal OrderGate::chargeRefusal() const {
    if (hasUnknownOutcome()) return Refusal::OutcomeUnknown;
    return chargeOut() ? Refusal::OrderBusy : Refusal::None;
}

bool OrderGate::chargeOut() const { return !outFor(sessionPayer()).empty(); }

// --- new orders ---

bool OrderGate::unreadablePending() const {
    const auto& defaults = fnd::UserDefaults::standard();
    return KeptOrders::untold() || KeptOrders::orders().unreadable ||
           (defaults.hasUnreadableFile() && toldFile_ != defaults.unreadableFile());
}

void OrderGate::setAside() {
    KeptOrders::setAside();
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

Refusal OrderGate::admit() {
    const Refusal why = refusal();
    if (why == Refusal::RecordUnreadable) {
        setAside();
        KeptOrders::told();  // the caller tells it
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
        if (asker_->asking(record.mobileNo, record.orderId) || ask(record.mobileNo, record.orderId)) pending = true;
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

bool OrderGate::currentPaid() const {
    return asker_->paid(sessionPayer(), ModelQmOrder::shareModelOrder()->orderId());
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
    asker_->markPaid(payer, orderId);
    const auto order = ModelQmOrder::shareModelOrder();
    if (!held() || order->orderId() != orderId || payer != sessionPayer()) return;
    fnd::Log::info(kTag, "an order the back end holds paid is closed where it is still open");
    const Holder holder = holderParts_;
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

std::vector<OrderGate::Record> OrderGate::unknownOutcomes() const {
    const std::string payer = sessionPayer();
    std::vector<Record> records;
    for (Record& record : KeptOrders::orders().orders) {
        // A charge of the payer whose request is out is out, not unknown, whatever session it went out in.
        if (record.mobileNo == payer && !isOut(payer, record.orderId)) records.push_back(std::move(record));
    }
    return records;
}

bool OrderGate::unknown(const std::string& orderId) const {
    const auto records = unknownOutcomes();
    return !orderId.empty() &&
           std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.orderId == orderId; });
}

bool OrderGate::ask(const std::string& payer, const std::string& orderId, Answered answered) {
    switch (asker_->ask(payer, orderId, std::move(answered))) {
        case Asker::Asked::Out: return true;
        case Asker::Asked::NotKept: return false;
        case Asker::Asked::SwitchedOff:
            // The switch's reason has been shown; an order waiting for the answer is not made.
            switchedOff_ = true;
            stillUnknown(false);
            return false;
    }
    return false;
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

void OrderGate::tell(const std::string& message, std::function<void()> then) {
    auto alert = fnd::make<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("知道了"));
    ++openTells_;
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
        KeptOrders::told();
        gate->goOnWaiting();
    });
    alert->show();
    return true;
}

}  // namespace road
