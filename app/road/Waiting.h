#pragma once
// The new order that waits for the back end's word about its payer's earlier payments, and the one-button alerts
// that hold it while the person reads them. One order waits at a time, of the session it came in. What lets it go,
// and nothing else:
//   - goOn(): the person has read what held it (every alert told here, and a way's own telling of an end) and the
//     gate's questions find nothing of the payer unknown or asked about any more (nor, for an order that waits for
//     a charge, out): it goes on;
//   - refuse(): the back end's word did not come: it hears why (or nothing, when that was told already);
//   - its session ends (sessionEnded(), or found so by either of the above): it is dropped, nobody told;
//   - a later order waits in its place: the earlier one hears nothing.
// An alert told for a session (an end told to its payer) goes with that session unread when the session ends: its
// `read` does not run, so what it tells stays kept and is told again to its payer. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class AlertView;
}

namespace road {

class Waiting : public std::enable_shared_from_this<Waiting> {
public:
    using GoOn = std::function<void()>;
    using Refused = std::function<void()>;
    // The gate's two questions, handed in so that nothing here reaches back up to it.
    struct Questions {
        // Asks about each of the session user's unknown outcomes not asked about yet: true when an answer is to come.
        std::function<bool()> askUnknown;
        // A payment of the session user still has no known outcome.
        std::function<bool()> hasUnknown;
        // A charge of the session user is out.
        std::function<bool()> chargeOut;
    };

    explicit Waiting(Questions questions) : questions_(std::move(questions)) {}

    // A new order waits, of the session and payer now, in place of any earlier one; `forCharge`, also while a
    // charge of its payer is out.
    void wait(GoOn goOn, Refused refused, bool forCharge = false);
    // Nothing waits after all (there was nothing to ask).
    void drop();
    bool waits() const { return goOn_ || refused_; }

    // The person has read what held the waiting order: it goes on once nothing of its payer is unknown or asked
    // about, and no alert told here is unread.
    void goOn();
    // As goOn, for the end of one payer's order that a way told itself: only an order waiting for that payer goes on.
    void goOnFor(const std::string& payer);
    // The back end's word did not come: the waiting order is refused, told so unless `tell` is false.
    void refuse(bool tell = true);

    // What an alert told here does once it is gone.
    struct Told {
        std::function<void()> read;  // the person pressed its button
        bool ofSession = false;      // it goes with the session it was told in
        std::string about;           // what it tells of, for an alert of a session: told once while unread
    };
    // A one-button alert ("提示", the message, "知道了") that holds the waiting order until it is read. Nothing new is
    // shown while an alert of the session about the same thing is unread.
    void tell(const std::string& message, Told told);
    void tell(const std::string& message);
    // An alert told here is still unread.
    bool telling() const { return unread_ > 0; }

    // A session has ended: the alerts told in it go unread, and what waited in it is dropped.
    void sessionEnded();

private:
    // What waits went with its session: dropped, nobody told. True when it did.
    bool gone();

    struct SessionAlert {
        std::weak_ptr<ui::AlertView> alert;
        uint64_t session = 0;
        std::string about;
    };

    Questions questions_;
    GoOn goOn_;
    Refused refused_;
    uint64_t session_ = 0;  // the session the waiting order is of
    std::string payer_;     // and its payer
    bool forCharge_ = false;  // it waits for a charge of its payer to end
    int unread_ = 0;        // alerts told here not read yet
    std::vector<SessionAlert> sessionAlerts_;
};

}  // namespace road
