#pragma once
// The kept orders: the payments kept until the back end settles them ("UnsettledOrders") and the ends still to be
// told to their payers ("UnsettledOrdersToTell"), each read one strict way: what does not read is set aside under
// its own key, never overwritten or dropped, and what can be read out of it is kept with the rest. Every write
// reaches the disk at once. It knows nothing of the gate, the course or a session.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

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

    bool operator==(const Order&) const = default;
};

// An end still to be told: its payer, its order and what became of it (nothing when the word kept does not read).
struct EndToTell {
    std::string payer;
    std::string orderId;
    int32_t orderAmount = 0;
    std::optional<bool> paid;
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
    // The kept orders as they read now; nothing is written.
    static Read orders();
    // Keeps the order in place of the same payer's same order, or beside the others. Each write first sets aside
    // what cannot be read (true returned when it did).
    static bool keep(const Order& order);
    // The payer's order leaves the kept orders.
    static bool remove(const std::string& payer, const std::string& orderId);
    // Sets aside what cannot be read of the kept orders now (true when it did), keeping the orders read out of it.
    static bool setAside();

    // The ends still to be told, after setting aside what of them cannot be read (true when it did).
    static std::pair<std::vector<EndToTell>, bool> ends();
    static void writeEnds(const std::vector<EndToTell>& ends);

    // Something was set aside since the person was last told (told()): by any of the calls above, or by a read of
    // the ends still to be told.
    static bool untold();
    static void told();

    // A user's number as the number it is: spaces written around or within it make no other number.
    static std::optional<std::string> numberText(const fnd::Value& value);

private:
    static bool write(std::vector<Order> orders);
};

}  // namespace road
