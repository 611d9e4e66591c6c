#pragma once
// One card read of a screen, from the start of the read to the outcome its reader hears. While the reader
// waits for a card the swipe prompt stands over the screen, and the navigation returns to the screen when
// the read ends. The reader's reports come on its own thread and are acted on on the main queue; those of
// a read the screen gave up on are dropped. The card data and PIN stay inside the read until the screen
// sends them and are overwritten then, or when the read ends. A reader that handed over card data hears the
// outcome exactly once: approved, declined, a failed request, no reply, or cancelled when the screen goes
// first. Main thread only.
//
//   cardRead_.readCardData(sharedSelf<ui::ViewController>(), [weak] { if (auto s = weak.lock()) s->pay(); });
//   cardRead_.send([&](const std::string& cardInfo, const std::string& pin) { return post(cardInfo, pin); });
//   cardRead_.end(CardRead::Outcome::Approved, reply["respDesc"].stringValue());
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

class CardRead {
public:
    // What the reader hears at the end of a read that handed over card data.
    enum class Outcome { Approved, Declined, RequestFailed, NoReply, Cancelled };
    static constexpr const char* kCancelled = "已取消";

    // The card data and PIN have come and wait in the read for `send`; the navigation is back on the screen.
    using CardReady = std::function<void()>;
    // The number of a card-number read; the navigation is back on the screen.
    using NumberRead = std::function<void(const std::string& number)>;
    // Puts the card data and PIN into a request; true when it went out.
    using Sender = std::function<bool(const std::string& cardInfo, const std::string& pin)>;

    // How a screen's read looks beside the prompt.
    struct Style {
        // The global progress overlay is up from the start until the reader's first report.
        bool overlayUntilReport = false;
        // The return to the screen when the card data come is animated.
        bool animatedReturn = false;
    };

    CardRead();
    explicit CardRead(Style style);
    // Ends as when the screen leaves: a read still waiting is cancelled, and a reader that handed over card
    // data hears that the read was cancelled.
    ~CardRead();
    CardRead(const CardRead&) = delete;
    CardRead& operator=(const CardRead&) = delete;

    // Reads card data and PIN for the screen; a read before it that has not ended is given up. A read that
    // ends without card data returns to the screen and shows the reason in an alert "提示".
    void readCardData(const std::shared_ptr<ui::ViewController>& screen, CardReady ready);
    // Reads a card number for the screen's form; a failed read returns to the screen and shows the reason.
    void readCardNumber(const std::shared_ptr<ui::ViewController>& screen, NumberRead onNumber);

    // Hands the card data and PIN to the sender once, then overwrites them; the reader still waits for the
    // outcome. False when no card data are held (nothing is handed) or when the sender answers false.
    bool send(const Sender& sender);

    // The reader hears the outcome with the message, unless it handed over nothing or heard one already; the
    // card data go.
    void end(Outcome outcome, const std::string& msg);
    void cancel() { end(Outcome::Cancelled, kCancelled); }
    // The screen gives the read up: a read that is waiting for the reader is cancelled, and whatever it
    // still reports is dropped. Card data already handed over stay until the read ends.
    void stop();
    // The read is let go without a word to the reader, which may be reading for another order by now.
    void drop();
    // Keeps the token (a hold on the shared order) while a card data read is out: until it ends without data,
    // or until its reader has heard the outcome of the card it handed over. A later token replaces it.
    void keepWhileOut(std::shared_ptr<void> token);

    // A read was started and the reader has not ended it yet.
    bool reading() const;
    // Card data wait to be sent.
    bool holdsCard() const;
    // The reader handed over card data and has not heard the outcome.
    bool awaitsOutcome() const;

private:
    struct State;
    // Starts the read's count and its prompt; the state of the new read.
    uint64_t begin(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<State> state_;
};
