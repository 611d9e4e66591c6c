#pragma once
// The phone's PIN entry as the reader side opens it: the payment module's PIN screen registers itself as
// the opener, so the managers and adapters can ask for a PIN without depending on the screens.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

class PasswordEntry {
public:
    // The six typed digits and no, or nothing and yes when the cardholder cancelled. Called once, on the
    // main thread.
    using Result = std::function<void(const std::optional<std::string>& password, bool cancelled)>;
    using Opener = std::function<void(Result)>;

    static void setOpener(Opener opener);
    // Opens the PIN screen with the result (from any thread; the screen comes up on the main thread).
    // Without a registered screen the entry counts as cancelled.
    static void initWithPasswordResult(Result result);

private:
    std::mutex m_;
    Opener opener_;
};

// A PIN entry that its opener can withdraw: withdrawing drops the callback and dismisses the screen that
// this entry presented, and nothing else the window's root may be presenting. Main thread only.
class PasswordEntryTicket {
public:
    // Opens the PIN screen as initWithPasswordResult does; the result is called at most once and never after
    // the ticket is withdrawn.
    static std::shared_ptr<PasswordEntryTicket> open(PasswordEntry::Result result);
    void withdraw();

private:
    PasswordEntry::Result result_;
    std::weak_ptr<ui::ViewController> presented_;
};
