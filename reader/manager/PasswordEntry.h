#pragma once
// The phone's PIN entry as the reader side opens it: the payment module's PIN screen registers itself as
// the opener, so the managers and adapters can ask for a PIN without depending on the screens.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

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
