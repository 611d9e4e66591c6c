#pragma once
// The one asker of the back end about a kept order: "EnquiryOrder" by payer and order, one question about an order
// at a time, only while its payer is logged in (the back end answers an order to its owner alone). It reads the
// answer once: a definite one settles the kept order (it leaves the kept orders); an unpaid one asked while what was
// made for the buyer to pay later can still be paid is no end; "no such order" of an order the back end answered
// this phone's registration of is not the back end's word about it (it holds that order), so no end either. Then
// whoever asked hears it; an answer nobody asked for goes to the way that first asked about that order, else to the
// default teller handed in by the course of a charge. When the back end has said so at two logins, the order is
// NotHeld: nobody can learn how it stands, and the person is to check it with customer service. It knows nothing of
// the gate's order, its screens or the course. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/road/KeptOrders.h"
#include "app/road/Request.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "protocol/RequestGate.h"

namespace road {

// What an "EnquiryOrder" answer says of the order asked about: paid ("1"), unpaid ("0"), never charged (the back
// end tells its owner that it holds no such order), or still unknown (anything else). StillPayable is the asker's
// reading of unpaid or no such order while what was made for the buyer to pay later (a QR) can still be paid:
// not an end, the order stays out. NotHeld is its reading of "no such order" about an order the back end holds (its
// registration answered), said at two logins: no end either, but nothing more is asked; the order stays kept.
enum class OrderState { Paid, Unpaid, NoSuchOrder, Unknown, StillPayable, NotHeld };
// The one reading of an "EnquiryOrder" reply about `orderId`.
OrderState orderState(const Reply& reply, const std::string& orderId);

// The session user's number, read as a kept payer's number is read (spaces in it make no other number).
std::string sessionPayer();

// The user a charge is taken for: there is one only while a user is logged in, so no charge is taken without it.
class Payer {
public:
    // The logged-in user, or nothing (no session, or the back end has just ended it).
    static std::optional<Payer> loggedIn();
    const std::string& number() const { return number_; }

private:
    explicit Payer(std::string number) : number_(std::move(number)) {}
    std::string number_;
};

class Asker : public fnd::Object {
public:
    // What the back end said of an order asked about (settled already when it is not Unknown or StillPayable),
    // with its reply (empty when none came).
    using Answered = std::function<void(OrderState state, const fnd::Dictionary& reply)>;
    // Hears an answer about `order` that no way asked for or first asked about.
    using Teller = std::function<void(const Order& order, OrderState state)>;

    explicit Asker(std::shared_ptr<KeptOrders> kept) : kept_(std::move(kept)) {}
    // The default teller.
    void setTeller(Teller teller) { unasked_ = std::move(teller); }

    enum class Asked {
        Out,          // the answer is to come (or came at once as Unknown: its payer is not logged in)
        NotKept,      // no such order of the payer is kept, or the payer is not the session's user: nothing asked
        SwitchedOff,  // the question's switch is off (its alert has said why, unless told not to): nothing asked
    };
    // Sends "EnquiryOrder" about the payer's kept order; `answered` (given here; without one, the first given for
    // that order, or the default teller) hears the answer. While a question about it is out, `answered` hears that
    // one's answer. A switch that is off says why unless `sayWhyOff` is false (its reason told already). Asked while
    // what was made for the buyer to pay it later can still be paid (until `payableBy`, by the phone's clock), an
    // unpaid answer is StillPayable.
    Asked enquire(const std::string& payer, const std::string& orderId, Answered answered = {}, bool sayWhyOff = true,
                  std::optional<fnd::TimePoint> payableBy = std::nullopt);
    // A question about the payer's order is out.
    bool asking(const std::string& payer, const std::string& orderId) const;

    // The back end settled the order in a charge's own reply (paid or refused): it leaves the kept orders.
    void settle(const Order& order, bool paid);
    // The back end said the payer's order was paid (in a charge's own reply or an answer).
    bool paid(const std::string& payer, const std::string& orderId) const;
    void markPaid(const std::string& payer, const std::string& orderId);
    // The order leaves the kept orders, nothing of it asked about or watched any more (its request never reached
    // the back end, or the back end settled it).
    void forget(const Order& order);

private:
    using Key = std::pair<std::string, std::string>;  // payer, order id

    void answered(const Order& order, OrderState state, const fnd::Dictionary& reply);
    // The back end said at this login that it holds no such order of the order it registered: counted once a login,
    // kept with the order. True once it has said so at two.
    bool notHeldAgain(const Order& order);

    std::shared_ptr<KeptOrders> kept_;
    Teller unasked_;
    RequestGate requests_;
    std::set<Key> paid_;                     // orders the back end said were paid
    std::map<Key, Answered> tellers_;        // how an answer no screen asked for is told
    std::map<Key, Answered> questions_;      // who hears the answer to the question out
    struct Asking {
        fnd::TimePoint at;         // when the question out about the order was sent
        std::optional<fnd::TimePoint> payableBy;  // and until when what was made for the buyer could be paid
    };
    std::map<Key, Asking> askedAt_;
    std::map<Key, uint64_t> notHeldIn_;  // the session in which "no such order" of a registered order was counted
};

}  // namespace road
