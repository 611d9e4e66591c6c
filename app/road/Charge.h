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
// Its own reply reaches the charge whatever session is current when it comes. The person is told of its end
// while its screen is up; once the screen is gone, as an earlier order of its payer, at the payer's next chance.
// A request the back end never received (no connection) is no charge: "网络连接失败", nothing kept. A QR shown is
// a charge out until the back end says how its order stands, asked once the QR is left. One message
// at each end, the same on every way: "提示", the text, "知道了". Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/road/OrderGate.h"
#include "app/road/Request.h"

namespace road {

class Charge {
public:
    // What the person reads once the back end says how an order without a known outcome stands, while its screen
    // is up, and while its word has not come.
    static constexpr const char* kPaid = "订单已支付";
    static constexpr const char* kNotPaid = "订单未支付，可重新支付";
    static constexpr const char* kStillUnknown = "支付结果未知，请稍后点“下一步”查询订单状态";

    // What a way adds to the course; each may be left out.
    struct Ends {
        // Its own reply took the charge, or refused it (by default the refusal's message shows): its screen is up.
        std::function<void(const Reply&)> paid;
        std::function<void(const Reply&)> refused;
        // The request ended without a verdict; its order is asked about next.
        std::function<void()> unknown;
        // Nothing reached the back end: nothing is kept, and the person reads "网络连接失败".
        std::function<void()> notSent;
        // The back end said how the order stands (Paid, Unpaid or NoSuchOrder) while the screen is up: true when
        // the way tells the person itself (and calls told() once it is read); else the course tells it.
        std::function<bool(OrderState state, const fnd::Dictionary& reply)> answered;
        // The person has read what the course told of the settled order: paid or not.
        std::function<void(bool paid)> read;
        // The back end's word came once the screen was gone (the person is told of an earlier order): the way
        // may end what it holds of the order, showing nothing.
        std::function<void(bool paid)> gone;
        // The charge's own reply took it, and what the reply made (a QR) is shown for the buyer to pay later: the
        // charge stays out while `out` lives, and once it is let go the back end is asked how the order stands.
        // Without it, the reply's verdict ends the charge.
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
    static bool ask(const std::shared_ptr<fnd::Object>& screen, const std::string& orderId, Ends ends);

    // A charge a partner's page takes with no request of ours: out while it lives. Whatever the page says of it
    // is a claim; only the back end's answer to ask() settles the order. Let go without that answer, it is its
    // payer's unknown outcome.
    class Open {
    public:
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
        ~Open();
        // Asks the back end how the order stands, its answer told as at a charge's end; false, nothing asked,
        // once its order is settled.
        bool ask();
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
    // The person has read the end a way told itself (its `answered` was true): an order that waited goes on.
    static void told();

private:
    struct Course;
    class Shown;
    static std::optional<std::pair<std::shared_ptr<OrderGate::Charge>, std::shared_ptr<Course>>> take(
        const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends);
    // Asks about the course's own order.
    static bool askAbout(const std::shared_ptr<Course>& course);
    // A question about the course's order is out.
    static bool askingAbout(const Course& course);
    // The back end's answer about the course's order, told.
    static void answered(const std::shared_ptr<Course>& course, OrderState state, const fnd::Dictionary& reply);
};

}  // namespace road
