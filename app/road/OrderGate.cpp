#include "app/road/OrderGate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/road/Charge.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RecordText.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kEnquiry = "EnquiryOrder";
// The back end's word to the order's owner that it holds no such order: it was never charged.
constexpr const char* kNoSuchOrder = "订单不存在";

// The payments kept until the back end settles them, of each user who paid one, as a list of
// {"mobileNo", "orderId", "orderAmt", "merchantId", "productId", "merchantName", "way"}, all texts, and
// "payableUntil" (whole seconds since 1970 by the wall clock) for an order that what was made for the buyer (a QR)
// lets be paid until then. An entry without it reads as an order nothing can pay later; an entry an earlier version
// wrote with "out" "1" (a charge that was out when its run ended) reads as any other.
constexpr const char* kUnsettledKey = "UnsettledOrders";
// What became of payments settled while their payer was away, kept until the payer is told at the next login, as a
// list of {"mobileNo", "orderId", "orderAmt", "paid"} ("1" or "0"), all texts. An entry without "orderAmt" (an earlier
// version's) reads as one of an unknown amount.
constexpr const char* kToTellKey = "UnsettledOrdersToTell";
// What of it cannot be read, set aside as the kept orders' is.
constexpr const char* kToTellUnreadableKey = "UnsettledOrdersToTellUnreadable";

// An end still to be told: its payer, its order and what became of it (nothing when the word kept does not read).
struct ToTell {
    std::string payer;
    std::string orderId;
    int32_t orderAmount = 0;
    std::optional<bool> paid;
};


// A user's number as the number it is: what spaces were written around or within it does not make it another.
std::optional<std::string> numberText(const fnd::Value& value) {
    auto text = recordText(value);
    if (text) std::erase_if(*text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

std::string sessionMobileNo() { return numberText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or(""); }

// Whole seconds since 1970; 0 for nothing written, kUnreadableTime for what is written but is not such a number.
int64_t secondsText(const std::optional<std::string>& text) {
    if (!text) return 0;
    int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    return error == std::errc{} && end == text->data() + text->size() && seconds > 0 ? seconds
                                                                                      : OrderGate::kUnreadableTime;
}

std::optional<OrderGate::Record> readRecord(const fnd::Value& entry) {
    const auto orderId = recordText(entry["orderId"]);
    const auto mobileNo = numberText(entry["mobileNo"]);
    if (!orderId || orderId->empty() || !mobileNo) return std::nullopt;
    const auto text = [&entry](const char* key) { return recordText(entry[key]).value_or(""); };
    return OrderGate::Record{*orderId,          ModelQmOrder::fenAmount(text("orderAmt")).value_or(0),
                             text("merchantId"), text("productId"),
                             text("merchantName"), *mobileNo,
                             text("way"),        secondsText(recordText(entry["payableUntil"]))};
}

std::optional<ToTell> readToTell(const fnd::Value& entry) {
    if (!entry.dictionary()) return std::nullopt;
    const auto orderId = recordText(entry["orderId"]);
    const auto payer = numberText(entry["mobileNo"]);
    if (!orderId || orderId->empty() || !payer || payer->empty()) return std::nullopt;
    ToTell told{*payer, *orderId, ModelQmOrder::fenAmount(recordText(entry["orderAmt"]).value_or("")).value_or(0), {}};
    const std::string word = recordText(entry["paid"]).value_or("");
    if (word == "1") told.paid = true;
    if (word == "0") told.paid = false;
    return told;
}

fnd::Value entryOf(const ToTell& told) {
    fnd::Dictionary entry{{"mobileNo", told.payer}, {"orderId", told.orderId}};
    if (told.orderAmount > 0) entry.set("orderAmt", std::to_string(told.orderAmount));
    if (told.paid) entry.set("paid", *told.paid ? "1" : "0");
    return fnd::Value(std::move(entry));
}

fnd::Value entryOf(const OrderGate::Record& record) {
    fnd::Dictionary entry{{"mobileNo", record.mobileNo},
                          {"orderId", record.orderId},
                          {"orderAmt", std::to_string(record.orderAmount)},
                          {"merchantId", record.merchantId},
                          {"productId", record.productId},
                          {"merchantName", record.merchantName}};
    if (!record.way.empty()) entry.set("way", record.way);
    if (record.payableUntil != 0) entry.set("payableUntil", std::to_string(record.payableUntil));
    return fnd::Value(std::move(entry));
}

bool samePayment(const OrderGate::Record& a, const OrderGate::Record& b) {
    return a.orderId == b.orderId && a.mobileNo == b.mobileNo;
}

// The entries that can still be read (by `read`) out of a value that cannot be read as a kept list: an entry
// written on its own, a list within a list or a dictionary, an entry written as JSON text.
template <typename Entry, typename Read>
void readableWithin(const fnd::Value& value, std::vector<Entry>& found, Read read, int depth = 0) {
    constexpr int kDeepest = 8;
    if (depth > kDeepest) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) readableWithin(item, found, read, depth + 1);
    } else if (const fnd::Dictionary* entry = value.dictionary()) {
        if (auto record = read(value)) {
            found.push_back(std::move(*record));
            return;
        }
        for (const auto& [key, item] : *entry) readableWithin(item, found, read, depth + 1);
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text); parsed && !parsed->isText()) {
            readableWithin(*parsed, found, read, depth + 1);
        }
    }
}

void readableWithin(const fnd::Value& value, std::vector<OrderGate::Record>& found) {
    readableWithin(value, found, readRecord);
}

// Adds what cannot be read to what was set aside under `asideKey` before, never overwriting it.
void addAside(const char* asideKey, fnd::Array unreadable) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value aside = defaults.objectForKey(asideKey);
    fnd::Array kept;
    if (const fnd::Array* earlier = aside.array()) {
        kept = *earlier;
    } else if (!aside.isNil()) {
        kept.push_back(aside);
    }
    for (fnd::Value& entry : unreadable) kept.push_back(std::move(entry));
    defaults.setObject(fnd::Value(std::move(kept)), asideKey);
}

// The ends still to be told, read strictly: what does not read is set aside (true returned) and the ends that can
// be read out of it are kept with the others, written back at once.
std::pair<std::vector<ToTell>, bool> toTell() {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kToTellKey);
    std::vector<ToTell> ends;
    if (value.isNil()) return {ends, false};
    fnd::Array unreadable;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) {
            if (auto told = readToTell(entry)) {
                ends.push_back(std::move(*told));
            } else {
                unreadable.push_back(entry);
            }
        }
    } else {
        unreadable.push_back(value);
    }
    if (unreadable.empty()) return {ends, false};
    fnd::Log::warning(kTag, "a kept end still to be told cannot be read: it is set aside");
    std::vector<ToTell> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within, readToTell);
    for (ToTell& told : within) {
        const bool same = std::any_of(ends.begin(), ends.end(), [&](const ToTell& t) {
            return t.payer == told.payer && t.orderId == told.orderId;
        });
        if (!same) ends.push_back(std::move(told));
    }
    addAside(kToTellUnreadableKey, std::move(unreadable));
    fnd::Array entries;
    for (const ToTell& told : ends) entries.push_back(entryOf(told));
    if (entries.empty()) {
        defaults.removeObjectForKey(kToTellKey);
    } else {
        defaults.setObject(fnd::Value(std::move(entries)), kToTellKey);
    }
    defaults.synchronize();
    return {ends, true};
}

void writeToTell(const std::vector<ToTell>& ends) {
    auto& defaults = fnd::UserDefaults::standard();
    if (ends.empty()) {
        defaults.removeObjectForKey(kToTellKey);
    } else {
        fnd::Array entries;
        for (const ToTell& told : ends) entries.push_back(entryOf(told));
        defaults.setObject(fnd::Value(std::move(entries)), kToTellKey);
    }
    defaults.synchronize();
}

// Moves what cannot be read of the kept value aside, under its own key, added to what is there already, so
// that a later write of the kept records never overwrites it. The orders that can be read out of what is set
// aside are kept beside the others (into `found`), so that each is asked about before its payer's next order.
bool setAsideUnreadable(std::vector<OrderGate::Record>& found) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kUnsettledKey);
    if (value.isNil()) return false;
    fnd::Array readable;
    fnd::Array unreadable;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) (readRecord(entry) ? readable : unreadable).push_back(entry);
    } else {
        unreadable.push_back(value);
    }
    if (unreadable.empty()) return false;
    fnd::Log::warning(kTag, "a kept record of unsettled payments cannot be read: it is set aside");
    std::vector<OrderGate::Record> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within);
    for (OrderGate::Record& record : within) {
        const auto same = [&record](const OrderGate::Record& r) { return samePayment(r, record); };
        const bool kept = std::any_of(readable.begin(), readable.end(), [&](const fnd::Value& v) {
            const auto r = readRecord(v);
            return r && same(*r);
        });
        if (kept || std::any_of(found.begin(), found.end(), same)) continue;
        readable.push_back(entryOf(record));
        found.push_back(std::move(record));
    }
    addAside(OrderGate::kUnreadableKey, std::move(unreadable));
    if (readable.empty()) {
        defaults.removeObjectForKey(kUnsettledKey);
    } else {
        defaults.setObject(fnd::Value(std::move(readable)), kUnsettledKey);
    }
    defaults.synchronize();
    return true;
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

OrderGate::Kept OrderGate::kept() const {
    Kept kept;
    const fnd::Value value = fnd::UserDefaults::standard().objectForKey(kUnsettledKey);
    if (value.isNil()) return kept;
    const fnd::Array* list = value.array();
    if (!list) {
        kept.unreadable = true;
        return kept;
    }
    for (const fnd::Value& entry : *list) {
        if (auto record = readRecord(entry)) {
            kept.records.push_back(std::move(*record));
        } else {
            kept.unreadable = true;
        }
    }
    return kept;
}

// Written at once, so that the records are kept whatever ends the process next; what cannot be read is set
// aside first, never overwritten.
void OrderGate::write(std::vector<Record> records) {
    std::vector<Record> found;
    if (setAsideUnreadable(found)) tellPending_ = true;
    for (Record& record : found) {
        if (std::none_of(records.begin(), records.end(), [&](const Record& r) { return samePayment(r, record); })) {
            records.push_back(std::move(record));
        }
    }
    auto& defaults = fnd::UserDefaults::standard();
    if (records.empty()) {
        defaults.removeObjectForKey(kUnsettledKey);
    } else {
        fnd::Array entries;
        for (const Record& record : records) entries.push_back(entryOf(record));
        defaults.setObject(fnd::Value(std::move(entries)), kUnsettledKey);
    }
    defaults.synchronize();
}

void OrderGate::keepUnknown(const Record& record) {
    std::vector<Record> records = kept().records;
    const auto same = std::find_if(records.begin(), records.end(), [&](const Record& r) { return samePayment(r, record); });
    if (same != records.end()) {
        *same = record;  // in its place: each record keeps its own
    } else {
        records.push_back(record);
    }
    write(records);
}

void OrderGate::settle(const Record& record) {
    std::vector<Record> records = kept().records;
    std::erase_if(records, [&](const Record& r) { return samePayment(r, record); });
    write(records);
    tellers_.erase(Key{record.mobileNo, record.orderId});
    payable_.erase(Key{record.mobileNo, record.orderId});
}

void OrderGate::payableUntil(const std::string& payer, const std::string& orderId, fnd::TimePoint until) {
    payable_[Key{payer, orderId}] = until;
    // By the wall clock, the one that goes on across a restart, rounded up: never final before the back end is.
    const double left = fnd::toSeconds(until - fnd::Clock::now());
    const auto seconds = static_cast<int64_t>(std::ceil(fnd::Clock::date().secondsSince1970 + left));
    std::vector<Record> records = kept().records;
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.mobileNo == payer && r.orderId == orderId; });
    if (same == records.end()) return;
    same->payableUntil = seconds;
    write(std::move(records));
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
    return tellPending_ || kept().unreadable ||
           (defaults.hasUnreadableFile() && toldFile_ != defaults.unreadableFile());
}

void OrderGate::setAside() {
    std::vector<Record> found;
    if (setAsideUnreadable(found)) tellPending_ = true;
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
    for (Record& record : kept().records) {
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
    const auto records = kept().records;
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
    auto [ends, setAside] = toTell();
    if (setAside) tellPending_ = true;
    tellUnreadable();
    if (!payer.empty()) {
        std::vector<ToTell> mine;
        std::vector<ToTell> others;
        for (ToTell& told : ends) (told.payer == payer ? mine : others).push_back(std::move(told));
        if (!mine.empty()) {
            for (const ToTell& told : mine) {
                if (!told.paid) keepUnknown(Record{told.orderId, told.orderAmount, "", "", "", payer, ""});
            }
            writeToTell(others);
            const size_t words = std::count_if(mine.begin(), mine.end(), [](const ToTell& t) { return t.paid.has_value(); });
            for (const ToTell& told : mine) {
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
    auto [ends, setAside] = toTell();
    if (setAside) tellPending_ = true;
    ends.push_back(ToTell{payer, orderId, orderAmount, paid});
    writeToTell(ends);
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
