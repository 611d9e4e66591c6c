#pragma once
// The course of a charge, the same for every way to pay: it takes the charge from the order's gate (or the person
// is told why not), sends the way's request, reads the verdict in its own reply, keeps an outcome it cannot
// read as its payer's unknown outcome, asks the back end about that very order ("EnquiryOrder"), tells the
// person what became of it, and lets an order that waited go on. A way hands it its request and what the person
// sees when the charge is paid or refused; it holds no charge itself.
//
//   road::Charge::go(*this, road::OrderGate::Way::BuyerCode, road::Request(kCharge, fields).check(...),
//                    {.paid = [this](const road::Reply& reply) { paid(reply); }});
//
// The course has two steps. First what the reply means for the money, read from the reply and from what the way says
// its reply is (a verdict on a payment, or, for a way with a `shown` end, a QR made for the buyer to pay later);
// nothing in this step reads a screen or a session. Then, at the end of the turn the reply came in (so that a
// session the back end ended with it has ended), whom to tell and how: the screen while it is up, else its payer
// at the payer's next chance, from what is kept. Every end it tells is kept until its payer has read it: an end told
// in a session that ends before it is read goes unread with that session, and is told at the payer's next login.
//
// Its own reply reaches the charge whatever session is current when it comes. A request the back end never
// received (no connection) is no charge: "网络连接失败", nothing kept. A QR made is never a payment: its charge
// stays out while it is shown and, once it is left or when it was made with its screen gone, while the back end
// can still take it (the validity it was made with, kept with its record, and a small margin: PayLater); meanwhile its
// order is asked about every few seconds, an unpaid answer is no end, and a payment is told at once. After that an
// unpaid answer is final, and without an answer the order is its payer's unknown outcome. One message at each end,
// the same on every way: "提示", the text, "知道了"; an earlier order's end names its order. At a session's start it
// tells the payer the ends kept for them and watches again what of theirs can still be paid. An order the back end
// holds yet said at two logins it does not is told once, to be checked with customer service (nothing more is asked).
// It is the one holder of the gate's till (OrderGate::Till), handed it once. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/road/Asker.h"
#include "app/road/OrderGate.h"
#include "app/road/Request.h"
#include "protocol/QrValidity.h"

namespace road {

// What a charge's own reply says: paid (the back end took it), refused (its refusal, with a response code),
// or no verdict (unreadable, another request's, no response code).
enum class Verdict { Paid, Refused, None };
// The one reading of a charge's reply, for every way to pay.
Verdict verdictOf(const Reply& reply);

class Charge {
public:
    // What the person reads once the back end says how an order without a known outcome stands, while its screen
    // is up, and while its word has not come.
    static constexpr const char* kPaid = "订单已支付";
    static constexpr const char* kNotPaid = "订单未支付，可重新支付";
    static constexpr const char* kStillUnknown = "支付结果未知，请稍后点“下一步”查询订单状态";

    // The end of an order's charge a way tells itself, kept with the records (as the course keeps the ends it tells)
    // while the person reads it: once released, it leaves them and an order of its payer that waited for it goes on.
    // Let go once its session has ended, it goes unread with that session and is told at its payer's next login.
    // Move-only.
    class Telling {
    public:
        Telling(Telling&& other) noexcept
            : end_(std::move(other.end_)), session_(other.session_), held_(std::exchange(other.held_, false)) {}
        Telling& operator=(Telling&& other) noexcept;
        Telling(const Telling&) = delete;
        Telling& operator=(const Telling&) = delete;
        ~Telling();

        // The order whose end it tells.
        const std::string& orderId() const { return end_.orderId; }
        // The person has read the end of its order: it leaves the records, and what of its payer waited goes on.
        void release();

    private:
        friend class Charge;
        Telling(EndToTell end, uint64_t session) : end_(std::move(end)), session_(session) {}
        EndToTell end_;
        uint64_t session_ = 0;
        bool held_ = true;
    };

    // What the QR way's watch waits between two questions about its order.
    static constexpr double kWatchSeconds = 5;
    // The name of the watch's delayed calls, aimed at the order's gate.
    static constexpr const char* kWatchCall = "watchPayable";

    // What a way adds to the course; each may be left out.
    struct Ends {
        // Its own reply took the charge, or refused it (by default the refusal's message shows): its screen is up.
        std::function<void(const Reply&)> paid;
        std::function<void(const Reply&)> refused;
        // The request ended without a verdict; its order is asked about next.
        std::function<void()> unknown;
        // Nothing reached the back end: nothing is kept, and the person reads "网络连接失败".
        std::function<void()> notSent;
        // The back end said how the order stands (Paid, Unpaid or NoSuchOrder) while the screen is up. To tell the
        // person itself the way takes `telling` (moves it out) and lets it go once the person has read it; left
        // where it is, the course tells it.
        std::function<void(OrderState state, const fnd::Dictionary& reply, Telling& telling)> answered;
        // The person has read what the course told of the settled order: paid or not.
        std::function<void(bool paid)> read;
        // The back end's word came once the screen was gone (the person is told of an earlier order): the way
        // may end what it holds of the order, showing nothing.
        std::function<void(bool paid)> gone;
        // The way's reply makes something for the buyer to pay later (a QR), never a payment: with its screen up
        // it is shown, the charge out while `out` lives; let go (or made with its screen gone), the order is
        // watched while it can still be paid. Without it, the reply's verdict ends the charge.
        std::function<void(const Reply&, std::shared_ptr<void> out)> shown;
        // Whether its screen is still the person's; by default, while it stands in its navigation stack.
        std::function<bool()> up;
        // What the person reads while the back end's word has not come.
        std::string stillUnknown = kStillUnknown;
    };

    // Takes the current order's charge by `way` and sends `request` for it from the screen; false when nothing
    // went out (the gate said why, or nothing was sent).
    static bool go(Screen& screen, OrderGate::Way way, Request request, Ends ends);
    static bool go(const std::shared_ptr<fnd::Object>& screen, RequestGate& gate, OrderGate::Way way, Request request,
                   Ends ends);
    // Asks the back end about the session user's kept order again (a "下一步" while it is unknown), its answer
    // told as at a charge's end; false when no such order of the user is kept or nothing can be asked.
    static bool askAgain(const std::shared_ptr<fnd::Object>& screen, const std::string& orderId, Ends ends);

    // A charge a partner's page takes with no request of ours: out while it lives. Whatever the page says of it
    // is a claim; only the back end's answer to askBackEnd() settles the order. Let go without that answer, it is
    // its payer's unknown outcome.
    class Open {
    public:
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
        ~Open();
        // Asks the back end how the order stands, its answer told as at a charge's end; false, nothing asked,
        // once its order is settled.
        bool askBackEnd();
        // A question about its order is out.
        bool asking() const;

    private:
        friend class Charge;
        struct State;
        explicit Open(std::unique_ptr<State> state);
        std::unique_ptr<State> state_;
    };
    // Takes the current order's charge by `way` for the screen's partner page; nothing when the gate said why not.
    static std::unique_ptr<Open> open(const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends);

    // The session user's payment of the order has no known outcome (its charge is not out, and the back end has
    // not said how it stands).
    static bool unknown(const std::string& orderId);
    // A question about the session user's order is out.
    static bool asking(const std::string& orderId);

    // What a session's start does here: the ends kept for its user are told, each naming its order, the user's kept
    // orders that can still be paid are watched again, and the others asked about.
    static void sessionStarted();
    // From now on: sessionStarted runs at every session's start, what was told in a session goes unread with its
    // end (SessionListeners), and the gate's asker tells by this course an answer that nobody asked for. The
    // application's start calls it, and so does a test's restart, with its new gate.
    static void followSessions();
    // The text of an earlier order's end.
    static std::string endText(const EndToTell& end);

    // What a charge's reply means for the money: the one reading of it, and how it ends the charge (a verdict
    // settles it, none leaves it its payer's unknown outcome, a QR made keeps it out).
    enum class Meaning { Paid, Refused, Made, Unknown };

private:
    // The tests' one seam (tests/GateProbe.h).
    friend struct GateProbe;
    struct Course;
    class Shown;
    class Watch;
    // The gate's till, handed to the course once for each gate.
    static OrderGate::Till& till();
    static Meaning meaningOf(const Reply& reply, const Ends& ends);
    static void end(OrderGate::Charge& charge, Meaning meaning);
    // The one teller of an order's end once its screen is gone (an earlier order's end): a paid order is closed
    // where it is still open, and the end is kept with the records until its payer has read it, now when the payer
    // is logged in, else at the payer's next login ("上一笔订单已支付" or "上一笔订单未支付", with the order's
    // number and amount).
    static void tellEnd(const std::string& payer, const std::string& orderId, int32_t orderAmount, bool paid);
    // Whom to tell of the charge's end and how, from what its reply meant, in the turn's session.
    static void tell(const std::shared_ptr<OrderGate::Charge>& charge, const std::shared_ptr<Course>& course,
                     Meaning meaning, const Reply& reply, uint64_t session);
    // Runs `step` at the end of the current turn of the main loop with the session current now: a screen is up in
    // that step only while that session still is.
    static void atTurnEnd(std::function<void(uint64_t session)> step);
    static std::optional<std::pair<std::shared_ptr<OrderGate::Charge>, std::shared_ptr<Course>>> take(
        const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends);
    // Asks about the course's own order.
    static bool askAbout(const std::shared_ptr<Course>& course);
    // A question about the course's order is out.
    static bool askingAbout(const Course& course);
    // A kept order that can still be paid (its deadline carried by its record), out again as `charge` after the
    // application ended: watched as a QR left is, its end told to its payer as an earlier order's.
    static void watchKept(OrderGate::Charge charge);
    // The session user's kept orders that can still be paid (their time kept with them) and are not out: each is
    // out again and watched until it can no longer be paid, as it was before the application ended.
    static void watchStillPayable();
    // The end of the course's order told while its screen is up, kept until the person has read it.
    static void tellOnScreen(const std::shared_ptr<Course>& course, bool paid);
    // An end kept for its payer, told to the payer now (once while it is unread).
    static void showEnd(const EndToTell& end);
    // An answer about a kept order that no way asked for: its end told as an earlier order's, or, without the back
    // end's word, the waiting order refused (or, said at two logins that it is not held, the person referred).
    static void unaskedAnswer(const Order& order, OrderState state);
    // The back end's answer about the course's order, told.
    static void answered(const std::shared_ptr<Course>& course, OrderState state, const fnd::Dictionary& reply);
};

}  // namespace road
