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
// It has two faces. A screen sees what it needs, here: may a charge go (mayTake), may an order go (refusal, admit,
// awaitOutcome, busy, registering), hold the order (hold), drop it (dropHeld). The course of a charge (road::Charge),
// the one way a charge is taken, sent and ended, sees the till (OrderGate::Till): it takes charges, keeps unknown
// outcomes, asks about them and tells their ends; no screen uses it. Main thread only.
#include <cstdint>
#include <functional>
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
    // What the person is told of an earlier order the back end settled once its screen is gone (followed by the
    // order's number and amount).
    static constexpr const char* kEarlierPaid = "上一笔订单已支付";
    static constexpr const char* kEarlierNotPaid = "上一笔订单未支付";
    // What the person is told when the kept record of unsettled payments cannot be read.
    static constexpr const char* kRecordUnreadable = "上一笔订单的支付记录无法读取，请联系客服核实后再支付";
    // The key an unreadable kept value is set aside under.
    static constexpr const char* kUnreadableKey = KeptOrders::kUnreadableKey;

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
        struct Mark {
            Record record;
            std::weak_ptr<Asker> asker;  // of the gate it was taken from
        };
        explicit Charge(std::shared_ptr<Mark> mark) : mark_(std::move(mark)) {}
        std::shared_ptr<Mark> mark_;  // the gate holds it weakly: out while this lives
    };

    using GoOn = std::function<void()>;
    using Refused = std::function<void(Refusal why)>;

    OrderGate();
    // The application's one gate.
    static std::shared_ptr<OrderGate> shared();
    // The application started again over the same preferences (a test's restart): a new gate in the place of the
    // shared one, with nothing of the old one's memory; the old one's delayed calls are cancelled.
    static std::shared_ptr<OrderGate> startAgain();

    // --- what a screen needs ---

    // Whether a charge of the current order may go now; when not, the person is told why (an alert), after the
    // back end has been asked about a payment of the user without a known outcome when it can be. For a way that
    // has steps before its charge goes (a card read).
    bool mayTake();

    // Where the current order stands, first match: a payment of the user has no known outcome, a charge of the
    // user is out, the order is being registered, an order screen holds it still open and unpaid with nothing of
    // it going on, its screen holds it otherwise, or nothing holds it.
    enum class State { Unknown, Charging, Registering, Open, Held, Free };
    State state() const;

    // Why a new order is refused now, without asking anything.
    Refusal refusal() const;
    // Why no charge may go now, without asking or telling: OutcomeUnknown, OrderBusy, or None.
    Refusal chargeRefusal() const;
    // The order is being registered, held by its screen, charged, or a payment of the user is unknown.
    bool busy() const { return state() != State::Free; }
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
        std::function<bool()> open;
        std::function<bool()> close;
    };
    // An order screen holds the current order while it is up.
    std::shared_ptr<void> hold(Holder holder = {});
    // Only an order screen holds the current order, open and unpaid: nothing of it is being registered, charged
    // or told, and no payment of the user has an unknown outcome or an unreadable record.
    bool heldOnly() const { return state() == State::Open && !unreadablePending(); }
    // The person drops the open unpaid order: whoever opened it (a page, a plug-in) hears it was not paid, its
    // screen closes and the order is cleared. False, nothing dropped, when it is not only held (heldOnly).
    bool dropHeld();

    // --- what the course of a charge needs ---
    class Till {
    public:
        // The current order's charge by `way` for its payer, or nothing while another charge is out or a payment
        // of the payer has no known outcome: the person is told why, as mayTake tells it.
        std::optional<Charge> take(const Payer& payer, Way way);
        // A kept order of the session's user out again (what was made for the buyer to pay it can still be paid).
        Charge outAgain(const Record& kept);
        // A charge of the session's user is out (taken in this session or an earlier one).
        bool chargeOut() const;
        // Keeps a payment as its payer's unknown outcome.
        void keepUnknown(const Record& record);
        // The kept records of the session's user whose outcome is not known (not out now), in the order kept.
        std::vector<Record> unknownOutcomes() const;
        // The order's payment by the session's user has no known outcome.
        bool unknown(const std::string& orderId) const;
        KeptOrders& kept();
        Asker& asker();
        Waiting& waiting();
        // Sends "EnquiryOrder" about the payer's kept order (Asker::enquire); a question whose switch is off ends
        // what waits (its alert has said why, or had said so before).
        Asker::Asked enquire(const std::string& payer, const std::string& orderId, Asker::Answered answered = {},
                     bool sayWhyOff = true);
        // Asks about each unknown outcome of the user not asked about yet: true when an answer is to come.
        bool askUnknown();
        // The back end said the payer's order was paid: what is still open of it closes (its screen, whoever opened
        // it hears it was paid) and it is never offered for payment again.
        void paidElsewhere(const std::string& payer, const std::string& orderId);
        // The person is told of a kept value that could not be read; a waiting order goes on once it is read.
        bool tellUnreadable();

    private:
        friend class OrderGate;
        explicit Till(OrderGate& gate) : gate_(gate) {}
        OrderGate& gate_;
    };
    // The course's face: the course of a charge is its one user.
    Till& till() { return till_; }

private:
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
    std::vector<std::weak_ptr<Charge::Mark>> out_;
    std::weak_ptr<void> holder_;
    Holder holderParts_;
    uint64_t heldSerial_ = 0;
    uint64_t heldSession_ = 0;
    std::weak_ptr<void> registration_;
    bool tellingUnreadable_ = false;
    bool switchedOff_ = false;  // the last question was not sent: its switch is off
};

}  // namespace road
