#pragma once
// The kept orders: the payments kept until the back end settles them ("UnsettledOrders") and the ends still to be
// told to their payers ("UnsettledOrdersToTell"), each read one strict way: what does not read is set aside under
// its own key, never overwritten or dropped, and what can be read out of it is kept with the rest; so are the
// orders and ends still whole in a preferences file that was set aside whole, at this start or an earlier one that
// ended before they were read out and the person told. Entries of one payer's one order read
// as one, apart from one referred to customer service (Order::referred), which is known by its amount too and stays
// beside a new order of the number (a back end that lost its files numbers again). Every write reaches the disk at once. It works over the application's preferences and knows nothing of
// the gate, the course or a session.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "protocol/QrValidity.h"

namespace road {

// A payment as it is kept: its order and its payer, nothing of a card.
struct Order {
    std::string orderId;
    int32_t orderAmount = 0;  // fen
    std::string merchantId;
    std::string productId;
    std::string merchantName;
    std::string mobileNo;  // the payer: the user logged in when it went out
    std::string way;
    // What was made for the buyer to pay later (a QR) can be paid until then, seconds since 1970 by the wall
    // clock; 0 when nothing was, KeptOrders::kUnreadableTime when what was kept does not read as such a time.
    int64_t payableUntil = 0;
    // The validity the back end made it with, seconds; 0 when nothing was made, KeptOrders::kUnreadableTime when
    // what was kept does not read.
    int64_t qrValidity = 0;
    // The back end holds the order: it answered this phone's registration of it ("RequestOrder"), or issued its number
    // for it itself (a batch of the fund page).
    bool registered = false;
    // The logins at which the back end said it holds no such order all the same (kNotHeldLogins at most): at the
    // last the person is told to check it with customer service, and once they have read that (`referred`) the order
    // no longer holds its payer. It stays kept, not settled, and is never charged again.
    static constexpr int kNotHeldLogins = 2;
    int notHeld = 0;
    bool referred = false;
    // Until when, by the phone's own clock in this run, what was made for the buyer can still be paid: read once
    // from the kept deadline (PayLater) when the order's watch starts, and carried by the charge's record while it
    // is watched. Never kept.
    std::optional<fnd::TimePoint> payableBy{};
    // What the order buys, as its business names it (the bill or the merchant's own order it pays): its
    // description, kept only when that is no card number.
    std::string purchase{};

    bool operator==(const Order&) const = default;

    // Something was made for the buyer to pay later.
    bool madeToPayLater() const { return payableUntil != 0 || qrValidity != 0; }
};

// What was made for the buyer to pay an order later: the one reading of its deadline. The back end takes payment of
// it for its validity from when it made it; the phone waits that and a margin after.
struct PayLater {
    static constexpr double kMarginSeconds = 10;
    // The longest validity the phone can know of what was made: a day. A kept validity beyond it is damaged.
    static constexpr int64_t kLongestValiditySeconds = qr::kLongestValiditySeconds;
    // Written with the order's record when the back end has made it, `validity` seconds long, now by the wall clock
    // (seconds since 1970).
    static void made(Order& order, int64_t validity, double now);
    // How long from now (wall-clock seconds since 1970) it can still be paid, as far as the phone knows: the kept
    // deadline, bounded by the validity it was made with and the margin (a deadline kept beyond that, or one that does
    // not read or is past, reads as that whole bound). A validity that was not kept or does not read is bounded only
    // by the longest the phone can know of, never by a setting read later. Nothing when nothing was made, nor when
    // the kept deadline reads and is past and no validity reads: nothing then says it can still be paid, and its
    // order is asked about as any payment without a known outcome.
    static std::optional<double> left(const Order& order, double now);
};

// An end still to be told: its payer, its order and what became of it (nothing when the word kept does not read).
struct EndToTell {
    std::string payer;
    std::string orderId;
    int32_t orderAmount = 0;
    std::optional<bool> paid;

    bool operator==(const EndToTell&) const = default;
};

class KeptOrders {
public:
    // The key an unreadable kept value is set aside under.
    static constexpr const char* kUnreadableKey = "UnsettledOrdersUnreadable";
    // A kept time that does not read.
    static constexpr int64_t kUnreadableTime = -1;

    struct Read {
        std::vector<Order> orders;
        bool unreadable = false;  // a value was found that cannot be read (not set aside yet)
    };
    // The kept orders as they read now, one per payer and order; nothing is written.
    Read orders() const;
    // The payer's kept order, if any: the one not referred to customer service before one that is.
    std::optional<Order> order(const std::string& payer, const std::string& orderId) const;
    // The payer's kept orders referred to customer service.
    std::vector<Order> referred(const std::string& payer) const;
    // Keeps the order in place of the same payer's same order, or beside the others. Each write first sets aside
    // what cannot be read.
    void keep(const Order& order);
    // The payer's order not referred to customer service is referred: it stays kept, known by its amount too.
    void refer(const std::string& payer, const std::string& orderId);
    // The payer's order leaves the kept orders (one referred to customer service stays).
    void remove(const std::string& payer, const std::string& orderId);
    // Sets aside what cannot be read of the kept orders now, keeping the orders read out of it, and keeps the orders
    // and ends still whole in each preferences file set aside whole and not read out yet.
    void setAside();

    // The ends still to be told, with those still whole in a preferences file set aside, after setting aside what of
    // them cannot be read.
    std::vector<EndToTell> ends();
    // Keeps the end in place of the same payer's same order's, or beside the others.
    void keepEnd(const EndToTell& end);
    // The payer's end of the order leaves the ends still to be told (it has been read).
    void removeEnd(const std::string& payer, const std::string& orderId);

    // Something was set aside by any of the calls above, in this run or an earlier one, since the person was last
    // told (told()), or a preferences file set aside, at this start or an earlier one, has not been told of.
    bool untold() const;
    // The person has been told: a preferences file set aside whose orders and ends are kept now is told of for good.
    void told();

    // A user's number as the number it is: spaces written around or within it make no other number.
    static std::optional<std::string> numberText(const fnd::Value& value);

private:
    void write(std::vector<Order> orders);
    void writeEnds(const std::vector<EndToTell>& ends);
    // Keeps what is still whole in each preferences file set aside whole, once for each such file.
    void readSetAsideFiles();

    std::vector<std::string> readFiles_;  // the preferences files set aside whole whose orders are kept again
};

}  // namespace road
