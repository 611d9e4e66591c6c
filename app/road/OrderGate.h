#pragma once
// The shared order's gate: what may be made or charged of the one order (ModelQmOrder) while another is being
// registered, held by its order screen, charged, or paid without a known outcome; who holds the order and what
// waits for it.
//
// A charge is its payer's (the user logged in when it went out) and is kept (KeptOrders) from the moment it goes out
// until the back end's word settles it: a verdict in its own reply, or an answer to "EnquiryOrder" (the asker).
// While its request is out it is out for its payer in every session (nothing asks about it, and the payer's new
// orders and charges are refused as busy); another user is not held. However else it ends it stays kept as its
// payer's unknown outcome, across a restart, and holds that payer's new orders and charges until the back end has
// answered. A kept value that cannot be read is set aside, and the person is told before any new order goes.
//
// An order the person was told to check with customer service (referred) is never charged again, on any way. It is
// known by its registration, not by its number alone (a back end that lost its files may number a new order the
// same): the charge of this run that kept it, else its number with its amount, merchant and purchase when no
// registration of this run numbered the order. A new order of the same purchase (the same bill or merchant's order,
// amount and merchant), whatever its number, is told the referral once before it is charged; the person may then go
// on.
//
// It has two faces. A screen sees what it needs, here: may a charge go (mayTake), may an order go (refusal, admit,
// awaitOutcome, busy, registering), hold the order (hold), drop it (dropHeld). The course of a charge (road::Charge),
// the one way a charge is taken, sent and ended, is handed the till (OrderGate::Till) once, and no screen has it: it
// takes charges, keeps unknown outcomes and asks about them, watches what can still be paid, and keeps and tells
// ends. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/Asker.h"
#include "app/road/KeptOrders.h"
#include "app/road/Waiting.h"
#include "platform/foundation/Object.h"

namespace road {

class Charge;  // the course of a charge (Charge.h)

// Why the gate lets no new order or charge go now.
enum class Refusal {
    None,
    RecordUnreadable,  // the kept record of unsettled payments cannot be read (the person is told first)
    OutcomeUnknown,    // a payment of the user has no known outcome
    OrderBusy,         // an order is being registered, held by its screen or charged
    Referred,          // a charge of the order the person was told to check with customer service
};
// What the person reads of a refusal; nothing for None.
const char* textOf(Refusal refusal);

class OrderGate : public fnd::Object {
public:
    // What the phone says of a new order while one is being registered or paid.
    static constexpr const char* kOrderBusy = "当前有订单正在支付";
    // What it says of a new order or charge while a payment of the user has no known outcome.
    static constexpr const char* kOutcomeUnknown = "上一笔订单支付结果未知，请先查询";
    // What the person is told of an earlier order the back end settled once its screen is gone (followed by the
    // order's number and amount).
    static constexpr const char* kEarlierPaid = "上一笔订单已支付";
    static constexpr const char* kEarlierNotPaid = "上一笔订单未支付";
    // What the person is told when the kept record of unsettled payments cannot be read.
    static constexpr const char* kRecordUnreadable = "上一笔订单的支付记录无法读取，请联系客服核实后再支付";
    // What the person is told of an earlier order the back end holds, yet said at two logins it does not (followed
    // by the order's number and amount).
    static constexpr const char* kEarlierNotHeld = "上一笔订单的支付结果无法查询，请联系客服核实后再支付";
    // The key an unreadable kept value is set aside under.
    static constexpr const char* kUnreadableKey = KeptOrders::kUnreadableKey;

    enum class Way { Card, Account, NoCardForm, NoCardPage, BuyerCode, QR, Fund };
    static const char* wayName(Way way);

    // A payment as it is kept (road::Order).
    using Record = Order;

    class Till;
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
        // The back end's verdict in the charge's own reply settles it: paid, or refused. Once ended, the charge is
        // no longer out.
        void settle(bool paid);
        // Ends it without a verdict (none came, or its screen ends it): its payer's unknown outcome.
        void unanswered();
        // Nothing went out (the request was never sent): nothing is kept.
        void notSent();
        bool out() const { return mark_ != nullptr; }

    private:
        friend class OrderGate;
        friend class Till;
        struct Mark {
            Record record;
            std::weak_ptr<Asker> asker;  // of the gate it was taken from
            std::weak_ptr<OrderGate> gate;
            // The charge is out no more: an order that waited for it may go on.
            ~Mark();
        };
        explicit Charge(std::shared_ptr<Mark> mark) : mark_(std::move(mark)) {}
        std::shared_ptr<Mark> mark_;  // the gate holds it weakly: out while this lives
    };

    using GoOn = std::function<void()>;
    using Refused = std::function<void(Refusal why)>;

    OrderGate();
    // The application's one gate.
    static std::shared_ptr<OrderGate> shared();

    // --- what a screen needs ---

    // Whether a charge of the current order may go now; when not, the person is told why (an alert), after the
    // back end has been asked about a payment of the user without a known outcome when it can be; of an order
    // referred to customer service, in the words of the referral. For a way that has steps before its charge goes
    // (a card read).
    bool mayTake();

    // Where the current order stands, first match: a payment of the user has no known outcome, a charge of the
    // user is out, the order is being registered, an order screen holds it but its payment has ended (the back end
    // said it was paid, or the screen told its verdict: a new order takes its place), an order screen holds it
    // still open and unpaid with nothing of it going on, its screen holds it otherwise, or nothing holds it.
    enum class State { Unknown, Charging, Registering, Ended, Open, Held, Free };
    State state() const;

    // Why a new order is refused now, without asking anything.
    Refusal refusal() const;
    // The order is being registered, held by its screen, charged, or a payment of the user is unknown.
    bool busy() const { return state() != State::Free; }
    // The order the person chose to drop for a new one, while something of it was going on, is still the current
    // one: once its charge has ended it is dropped without asking again (dropHeld), or, paid, left to its end.
    void chooseDrop();
    bool dropChosen() const;
    // A new order waits while a charge of the user is out (the person chose it in place of the order being
    // charged): once the charge has ended and its verdict was told (and any outcome left unknown is settled),
    // `goOn` runs; when the back end's word about it does not come, `refused` hears kOutcomeUnknown. False, nothing
    // kept, when no charge of the user is out.
    bool awaitCharge(GoOn goOn, Refused refused);
    // A new order takes the place of one whose payment ended on its screen (State::Ended): that screen closes.
    void closeEnded();
    // refusal(), after asking the back end about the user's unknown outcomes (nothing waits).
    Refusal admit();
    // A new order waits while the user's unknown outcomes are asked about (or while the person reads that a kept
    // record is unreadable): once every one is settled and the person has read what became of it, `goOn` runs;
    // when the back end's word does not come, `refused` hears kOutcomeUnknown. One order waits at a time (Waiting).
    // False, nothing kept, when nothing holds the order.
    bool awaitOutcome(GoOn goOn, Refused refused);
    // A registration of the current order is out while the token lives.
    std::shared_ptr<void> registering();
    // The holding screen's part in its order: whether the order is still open on it with nothing of it going on
    // (no request out, no end being told), and closing it (true when its screens closed).
    struct Holder {
        std::function<bool()> open{};
        std::function<bool()> close{};
        // Its payment ended on the screen (its verdict told) with nothing of it going on.
        std::function<bool()> ended{};
        // The question whether to drop the order has gone and the order was not dropped: what the screen held
        // while it was up goes on.
        std::function<void()> kept{};
    };
    // An order screen holds the current order while it is up.
    std::shared_ptr<void> hold(Holder holder);
    std::shared_ptr<void> hold();
    // Only an order screen holds the current order, open and unpaid: nothing of it is being registered, charged
    // or told, and no payment of the user has an unknown outcome or an unreadable record.
    bool heldOnly() const { return state() == State::Open && !unreadablePending(); }
    // The person is asked whether to drop the open unpaid order for a new one while the token lives: a read of it
    // that has sent all it needs is held meanwhile (nothing of it goes out), and goes on once every question has gone
    // with the order still held (Holder::kept).
    std::shared_ptr<void> askDrop();
    bool dropAsked() const { return questionsUp_ > 0; }
    // The person drops the open unpaid order: whoever opened it (a page, a plug-in) hears it was not paid, its
    // screen closes and the order is cleared. False, nothing dropped, when it is not only held (heldOnly).
    bool dropHeld();

    // --- what the course of a charge needs ---
    class Till {
    public:
        // The current order's charge by `way` for its payer, or nothing while another charge is out or a payment
        // of the payer has no known outcome, or when the order was referred to customer service: the person is
        // told why, as mayTake tells it, and nothing of its kept record changes.
        std::optional<Charge> take(const Payer& payer, Way way);
        // A kept order of the session's user out again (what was made for the buyer to pay it can still be paid).
        Charge outAgain(const Record& kept);
        // A charge of the session's user is out (taken in this session or an earlier one).
        bool chargeOut() const;
        // Keeps a payment as its payer's unknown outcome.
        void keepUnknown(const Record& record);
        // The kept records of the session's user whose outcome is not known (not out now, nor referred to customer
        // service once read), in the order kept.
        std::vector<Record> unknownOutcomes() const;
        // The order's payment by the session's user has no known outcome.
        bool unknown(const std::string& orderId) const;
        // The payer's kept order, as kept.
        std::optional<Record> kept(const std::string& payer, const std::string& orderId) const;

        // --- asking ---
        // Sends "EnquiryOrder" about the payer's kept order (Asker::enquire); a question whose switch is off ends
        // what waits (its alert has said why, or had said so before).
        Asker::Asked enquire(const std::string& payer, const std::string& orderId, Asker::Answered answered = {},
                             bool sayWhyOff = true, std::optional<fnd::TimePoint> payableBy = std::nullopt);
        // A question about the payer's order is out.
        bool asking(const std::string& payer, const std::string& orderId) const;
        // Asks about each unknown outcome of the user not asked about yet, and tells those the back end said at two
        // logins it does not hold: true when an answer is to come or the person is to read one.
        bool askUnknown();
        // Who hears an answer about a kept order that nobody asked for (Asker::setTeller).
        void tellUnasked(Asker::Teller teller);

        // --- watch until ---
        // The back end made something for the buyer to pay the charge's order later, `validity` seconds long, now:
        // its deadline is written with the order's record, and watched (watchUntil).
        void madeToPayLater(Charge& charge, int64_t validity);
        // What was made for the buyer to pay the charge's order later is watched: how long it can still be paid is
        // read once from its record (PayLater), and carried by the charge's record (Record::payableBy) from now on.
        // False when nothing was made.
        bool watchUntil(Charge& charge);
        // The charge's order can no longer be paid: its watch waited it out by the phone's own clock, so its record
        // keeps no deadline to wait for again.
        void watchedOut(const Charge& charge);

        // --- ends ---
        // The ends still to be told to their payers.
        std::vector<EndToTell> ends();
        // Keeps an end until its payer has read it; drops it once read.
        void keepEnd(const EndToTell& end);
        void dropEnd(const std::string& payer, const std::string& orderId);
        // Tells the person an end kept for them ("提示", `text`, "知道了"), once while it is unread: it holds the
        // order that waits until it is read, then leaves the records and `read` runs; gone unread with its session,
        // it stays for the payer's next login.
        void tellEnd(const EndToTell& end, const std::string& text, std::function<void()> read = {});
        // The person has read an end a way told itself: it leaves the records, and an order of its payer that
        // waited goes on.
        void endRead(const std::string& payer, const std::string& orderId);
        // The back end said the payer's order was paid: what is still open of it closes (its screen, whoever opened
        // it hears it was paid) and it is never offered for payment again.
        void paidElsewhere(const std::string& payer, const std::string& orderId);
        // The person is told of a kept value that could not be read; a waiting order goes on once it is read.
        bool tellUnreadable();
        // The person is told of a kept order the back end said at two logins it does not hold, to check it with
        // customer service (kEarlierNotHeld, with its number and amount), once while unread; read, it holds its
        // payer no more and stays kept.
        void tellNotHeld(const Record& record);

        // --- the order that waits ---
        // The back end's word did not come: the waiting order is refused, told so unless `tell` is false.
        void refuseWaiting(bool tell = true);
        // A session has ended: what was told in it goes unread, what waited in it is dropped.
        void sessionEnded();

    private:
        friend class OrderGate;
        explicit Till(OrderGate& gate) : gate_(gate) {}
        OrderGate& gate_;
    };
    // What only the course of a charge can make: the key to the till.
    class TillKey {
        friend class road::Charge;
        TillKey() = default;
    };
    // The course's face, handed once, to the course alone (its key): the first to ask has it, every later asker
    // nothing.
    Till* handTill(TillKey);

    // The text of an earlier order's end or word: `head`, then the order's number and amount on the lines below.
    static std::string aboutOrder(const std::string& head, const std::string& orderId, int32_t orderAmount);

private:
    // The tests' one seam (tests/GateProbe.h).
    friend struct GateProbe;
    // The application started again over the same preferences (a test's restart): a new gate in the place of the
    // shared one, with nothing of the old one's memory; the old one's delayed calls are cancelled.
    static std::shared_ptr<OrderGate> startAgain();
    // What a state of the order refuses of a new order: OutcomeUnknown, OrderBusy, or None (Free).
    static Refusal refusalOf(State state);
    // Why no charge of the current order may go now, without asking or telling: OutcomeUnknown, OrderBusy, Referred,
    // or None.
    Refusal chargeRefusal() const;
    // The session user's kept record of the current order, referred to customer service.
    std::optional<Record> currentReferred() const;
    // The session user's kept record, referred to customer service, of the same purchase as the current order,
    // which is another order.
    std::optional<Record> samePurchaseReferred() const;
    // A charge of the user is out no more: an order waiting for it is let go once its verdict has been told.
    void chargeGone();
    // An order screen holds the current order, and it was not cleared or replaced since, nor its user logged out.
    bool held() const;
    // The session's user has a payment whose outcome is not known.
    bool hasUnknownOutcome() const { return !till_.unknownOutcomes().empty(); }
    bool isOut(const std::string& payer, const std::string& orderId) const;
    // The back end said the current order was paid.
    bool currentPaid() const;
    // The charges of the payer out, whatever session they were taken in.
    std::vector<std::shared_ptr<Charge::Mark>> outFor(const std::string& payer) const;
    Charge out(Record record);
    // A kept value that cannot be read was found and the person has not been told yet.
    bool unreadablePending() const;
    // Sets what cannot be read aside (the person to be told).
    void setAside();

    std::shared_ptr<KeptOrders> kept_;
    std::shared_ptr<Asker> asker_;
    std::shared_ptr<Waiting> waiting_;
    Till till_{*this};
    bool tillHanded_ = false;
    std::vector<std::weak_ptr<Charge::Mark>> out_;
    std::weak_ptr<void> holder_;
    Holder holderParts_;
    uint64_t heldSerial_ = 0;
    uint64_t heldSession_ = 0;
    std::weak_ptr<void> registration_;
    bool tellingUnreadable_ = false;
    bool switchedOff_ = false;  // the last question was not sent: its switch is off
    // The order serial each kept order was charged as in this run, by payer and order (its registration), and
    // that of each order referred in this run.
    std::map<std::pair<std::string, std::string>, uint64_t> chargedAs_;
    std::map<std::pair<std::string, std::string>, uint64_t> referredAs_;
    // The registrations answered before this run of the gate (ModelQmOrder::registration()): an order registered since
    // is no order kept from before.
    uint64_t registrationsBefore_ = 0;
    std::optional<uint64_t> dropChosen_;  // the serial of the order the person chose to drop
    int questionsUp_ = 0;                 // questions whether to drop the open order that are up
    // The order serial told of a referred order of the same purchase, and that order's number.
    std::optional<std::pair<uint64_t, std::string>> purchaseTold_;
};

}  // namespace road
