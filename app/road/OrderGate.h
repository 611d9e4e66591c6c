#pragma once
// The shared order's gate: what may be made or charged of the one order (ModelQmOrder) while another is being
// registered, held by its order screen, charged, or paid without a known outcome. A way to pay does not take
// its charge here itself: the charge's course (road::Charge) takes it, sends and ends it.
//
// A charge knows its payer (the user logged in when it went out), the order's id, amount, merchant, product and
// the way. It is kept in the preferences ("UnsettledOrders") from the moment it goes out and leaves them only
// by the back end's word: a verdict in its own reply (end), or an answer to "EnquiryOrder" (the gate's one
// asker). While its request is out it is out for its payer in every session (nothing asks about it, and the
// payer's new orders and charges are refused as busy); another user is not held. However else it ends (no
// verdict in its reply, no reply, its holder gone, the application quitting) it stays kept as its payer's
// unknown outcome, across a restart, and holds that payer's new orders and charges until the back end has
// answered. Kept records are read, asked about and settled by their payer and order id, each on its own. A kept
// value that cannot be read is set aside under its own key, never overwritten or dropped, and the person is told
// before any new order goes.
//
// A screen sees only what it needs: may a charge go (mayTake), may an order go (refusal, admit, awaitOutcome,
// busy, registering), hold the order (hold), and a login (userLoggedIn). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/road/KeptOrders.h"
#include "app/road/Request.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "protocol/RequestGate.h"

namespace road {

class Charge;

// What a charge's own reply says: paid (the back end took it), refused (its refusal, with a response code),
// or no verdict (unreadable, another request's, no response code).
enum class Verdict { Paid, Refused, None };
// The one reading of a charge's reply, for every way to pay.
Verdict verdictOf(const Reply& reply);

// What an "EnquiryOrder" answer says of the order asked about: paid ("1"), unpaid ("0"), never charged (the back
// end tells its owner that it holds no such order), or still unknown (anything else). StillPayable is the gate's
// reading of unpaid or no such order while what was made for the buyer to pay later (a QR) can still be paid:
// not an end, the order stays out.
enum class OrderState { Paid, Unpaid, NoSuchOrder, Unknown, StillPayable };
// The one reading of an "EnquiryOrder" reply about `orderId`.
OrderState orderState(const Reply& reply, const std::string& orderId);

// The session user's number, read as a kept payer's number is read (spaces in it make no other number).
std::string sessionPayer();

// Why the gate lets no new order or charge go now.
enum class Refusal {
    None,
    RecordUnreadable,  // the kept record of unsettled payments cannot be read (the person is told first)
    OutcomeUnknown,    // a payment of the user has no known outcome
    OrderBusy,         // an order is being registered, held by its screen or charged
};
// What the person reads of a refusal; nothing for None.
const char* textOf(Refusal refusal);

class OrderGate : public fnd::Object {
public:
    // What the phone says of a new order while one is being registered or paid.
    static constexpr const char* kOrderBusy = "当前有订单正在支付";
    // What it says of a new order or charge while a payment of the user has no known outcome.
    static constexpr const char* kOutcomeUnknown = "上一笔订单支付结果未知，请先查询";
    // What the person is told of an earlier order the back end settled once its screen is gone.
    static constexpr const char* kEarlierPaid = "上一笔订单已支付";
    static constexpr const char* kEarlierNotPaid = "上一笔订单未支付";
    // What the person is told when the kept record of unsettled payments cannot be read.
    static constexpr const char* kRecordUnreadable = "上一笔订单的支付记录无法读取，请联系客服核实后再支付";
    // The key an unreadable kept value is set aside under.
    static constexpr const char* kUnreadableKey = KeptOrders::kUnreadableKey;

    static constexpr int64_t kUnreadableTime = KeptOrders::kUnreadableTime;

    enum class Way { Card, Account, NoCardForm, NoCardPage, BuyerCode, QR, Fund };
    static const char* wayName(Way way);

    // A payment as it is kept (road::Order).
    using Record = Order;

    // One charge of the order, out while it lives. Move-only.
    class Charge {
    public:
        Charge(Charge&&) noexcept = default;
        Charge& operator=(Charge&&) noexcept = default;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        ~Charge() = default;

        const Record& record() const { return mark_->record; }
        const std::string& orderId() const { return mark_->record.orderId; }
        // Ends the charge by its own reply: paid or refused settles it; no verdict leaves it its payer's unknown
        // outcome. Once ended, the charge is no longer out.
        Verdict end(const Reply& reply);
        // Ends it without a reply (none came, or its screen ends it): its payer's unknown outcome.
        void unanswered();
        // Nothing went out (the request was never sent): nothing is kept.
        void notSent();
        bool out() const { return mark_ != nullptr; }

    private:
        friend class OrderGate;
        struct Mark {
            Record record;
        };
        explicit Charge(std::shared_ptr<Mark> mark) : mark_(std::move(mark)) {}
        std::shared_ptr<Mark> mark_;  // the gate holds it weakly: out while this lives
    };

    // Told what the back end said of an order asked about (settled already when it is not Unknown), with its
    // reply (empty when none came).
    using Answered = std::function<void(OrderState state, const fnd::Dictionary& reply)>;
    using GoOn = std::function<void()>;
    using Refused = std::function<void(Refusal why)>;

    static std::shared_ptr<OrderGate> shared();

    // What a screen needs of the gate. The rest is the charge's course's (road::Charge): taking a charge, asking
    // about an unknown outcome and telling it.

    // --- charges ---
    // Whether a charge of the current order may go now; when not, the person is told why (an alert), after the
    // back end has been asked about a payment of the user without a known outcome when it can be. For a way that
    // has steps before its charge goes (a card read).
    bool mayTake();

    // Where the current order stands, first match: a payment of the user has no known outcome, a charge of the
    // user is out, the order is being registered, an order screen holds it still open and unpaid with nothing of
    // it going on, its screen holds it otherwise, or nothing holds it.
    enum class State { Unknown, Charging, Registering, Open, Held, Free };
    State state() const;

    // --- new orders ---
    // Why a new order is refused now, without asking anything.
    Refusal refusal() const;
    // The order is being registered, held by its screen, charged, or a payment of the user is unknown.
    bool busy() const;
    // refusal(), after asking the back end about the user's unknown outcomes (nothing waits).
    Refusal admit();
    // A new order waits while the user's unknown outcomes are asked about (or while the person reads that a kept
    // record is unreadable): once every one is settled and the person has read what became of it, `goOn` runs;
    // when the back end's word does not come, `refused` hears kOutcomeUnknown. One order waits at a time: a later
    // one takes the place of an earlier, which hears nothing. False, nothing kept, when nothing holds the order.
    bool awaitOutcome(GoOn goOn, Refused refused);
    // A registration of the current order is out while the token lives.
    std::shared_ptr<void> registering();
    // The holding screen's part in its order: whether the order is still open on it with nothing of it going on
    // (no request out, no end being told), and closing it (true when its screens closed).
    struct Holder {
        std::function<bool()> open;
        std::function<bool()> close;
    };
    // An order screen holds the current order while it is up.
    std::shared_ptr<void> hold(Holder holder = {});
    // Only an order screen holds the current order, open and unpaid: nothing of it is being registered, charged
    // or told, and no payment of the user has an unknown outcome or an unreadable record.
    bool heldOnly() const;
    // The person drops the open unpaid order: whoever opened it (a page, a plug-in) hears it was not paid, its
    // screen closes and the order is cleared. False, nothing dropped, when it is not only held (heldOnly).
    bool dropHeld();

    // A user has logged in: each of that user's kept orders is asked about now.
    void userLoggedIn();

private:
    friend class ::road::Charge;
    friend struct GateProbe;  // the tests' view of the course's side

    // --- the course's side ---
    // The current order's charge by `way`, or nothing while another charge is out or a payment of the session's
    // user has no known outcome: the person is told why, as mayTake tells it.
    std::optional<Charge> take(Way way);
    // Why no charge may go now, without asking or telling: OutcomeUnknown, OrderBusy, or None.
    Refusal chargeRefusal() const;
    // A charge of the session's user is out (taken in this session or an earlier one).
    bool chargeOut() const;
    // An order screen holds the current order, and it was not cleared or replaced since, nor its user logged out.
    bool held() const;

    // The session's user has a payment whose outcome is not known.
    bool hasUnknownOutcome() const;
    // The kept records of the session's user whose outcome is not known (not out now), in the order kept.
    std::vector<Record> unknownOutcomes() const;
    // The order's payment by the session's user has no known outcome.
    bool unknown(const std::string& orderId) const;
    // Keeps a payment as its payer's unknown outcome.
    void keepUnknown(const Record& record);
    // The one asker: asks the back end ("EnquiryOrder") about the kept order, only while its payer is logged
    // in, one question about it at a time. A definite answer settles the record; then `answered` (given here;
    // without one, the first given for that order, the way's that left it unknown; or the default: the person
    // is told what became of the earlier order and a waiting order goes on) hears it; without a definite answer
    // (none, or the question cannot be sent) it hears Unknown. False, and nothing heard, when no such payment of
    // the session's user is kept or when the question is switched off (the switch has said why).
    bool ask(const std::string& orderId, Answered answered = {});
    // A question about the order is out.
    bool asking(const std::string& orderId) const;
    // Asks about the kept order of `payer` as ask() does; false, nothing asked, while the payer is not the
    // session's user (it is asked once the payer logs in again).
    bool askFor(const std::string& payer, const std::string& orderId, Answered answered);
    // A question about the payer's order is out.
    bool askingFor(const std::string& payer, const std::string& orderId) const;
    // What was made for the buyer to pay the payer's order later can be paid until `until`: an unpaid answer before
    // then is StillPayable, and settles nothing. Kept with the order's record, so that it holds across a restart.
    void payableUntil(const std::string& payer, const std::string& orderId, fnd::TimePoint until);
    // The session user's kept orders that can still be paid (their time kept with them) and are not out: each is
    // out again and watched until it can no longer be paid, as it was before the application ended.
    void watchStillPayable();

    // The person has read what became of an earlier payment: the waiting order goes on once nothing of the user
    // is unknown or asked about any more.
    void goOnWaiting();
    // What waits went with its session (its payer logged out): it is dropped, nobody told. True when it did.
    bool waitingGone();
    // The back end's word did not come: the waiting order, if any, is refused, told so unless `tell` is false.
    void stillUnknown(bool tell = true);
    // A one-button alert about an earlier order; once it is read, `then` runs and the waiting order may go on.
    static void tellThenGoOn(const std::string& title, const std::string& message, std::function<void()> then = {});
    // The person is told what became of an earlier payment of `payer` ("上一笔订单已支付" or "上一笔订单未支付"):
    // now when the payer is logged in, else once the payer logs in again (kept with the records until then).
    void tellEarlier(const std::string& payer, const std::string& orderId, int32_t orderAmount, bool paid);
    // The back end said the order was paid: what is still open of it closes (its screen, whoever opened it hears
    // it was paid) and it is never offered for payment again.
    void paidElsewhere(const std::string& payer, const std::string& orderId);
    // The back end said the current order was paid.
    bool currentPaid() const;

    void settle(const Record& record);
    bool isOut(const std::string& payer, const std::string& orderId) const;
    // The charges of the payer out, whatever session they were taken in.
    std::vector<std::shared_ptr<Charge::Mark>> outFor(const std::string& payer) const;
    void answered(const Record& record, OrderState state, const fnd::Dictionary& reply);
    // A kept value that cannot be read was found and the person has not been told yet.
    bool unreadablePending() const;
    // Sets what cannot be read aside (the person to be told).
    void setAside();
    // The person is told of a kept value that could not be read; a waiting order goes on once it is read.
    bool tellUnreadable();
    // Asks about each unknown outcome of the user not asked about yet: true when an answer is to come.
    bool askUnknown();

    std::vector<std::weak_ptr<Charge::Mark>> out_;
    std::weak_ptr<void> holder_;
    Holder holderParts_;
    uint64_t heldSerial_ = 0;
    uint64_t heldSession_ = 0;
    std::weak_ptr<void> registration_;
    using Key = std::pair<std::string, std::string>;  // payer, order id
    std::set<Key> paid_;  // orders the back end said were paid
    std::map<Key, Answered> tellers_;    // how an answer no screen asked for is told
    std::map<Key, Answered> questions_;  // who hears the answer to the question out
    std::map<Key, fnd::TimePoint> payable_;  // orders that can still be paid until then
    std::map<Key, fnd::TimePoint> askedAt_;  // when the question out about the order was sent
    RequestGate requests_;
    GoOn waitingGoOn_;
    Refused waitingRefused_;
    uint64_t waitingSession_ = 0;  // the session the waiting order is of
    bool tellPending_ = false;       // set aside, not told yet
    std::string toldFile_;           // the unreadable preferences file already told of
    bool tellingUnreadable_ = false;
    int openTells_ = 0;              // alerts of earlier orders not read yet
    bool switchedOff_ = false;  // the last question was not sent: its switch is off
};

}  // namespace road
