#pragma once
// The verification-code button: sends "GetMobileMac" for the number in a text field (or the logged-in
// user's own), then stays disabled for 120 s, its title counting down. The tag chooses the kind: 1 has
// the code read out by a voice call, any other value sends it by text message. The screen is told through
// buttonPressed when a countdown starts (NO) and ends (YES), so that it can block its other code button.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "protocol/RequestGate.h"

class SMSButton : public ui::Button, public net::HttpRequestDelegate {
public:
    static constexpr int kVoiceTag = 1;
    static constexpr double kCountdownSeconds = 120.0;

    const char* className() const override { return "SMSButton"; }

    // A ready button of the tag's kind that sends its request when tapped.
    static std::shared_ptr<SMSButton> initwithTag(int tag);

    // Enabled, with the ready title of its kind.
    void resetTime();
    // Disabled, counting down from now.
    void startTime();
    // One countdown step: the remaining time is measured from startDate, not counted in steps.
    void timeDown();
    // Sends "GetMobileMac" unless the server switched it off or there is no valid number.
    void requestSMS();
    // A screen's pair of code buttons: this one sends its code to the field's number for that purpose
    // (forSelf off), and while it is on its way the other view is dimmed and takes no touches.
    void pairWith(std::shared_ptr<ui::TextField> field, std::string type, const std::shared_ptr<ui::View>& other);
    // The same for a code to the logged-in user's own number (forSelf on, no field).
    void pairWith(std::string type, const std::shared_ptr<ui::View>& other);

    std::string smsType;                      // the purpose, sent as "appType"
    std::shared_ptr<ui::TextField> txtField;  // the number, when forSelf is false
    bool forSelf = false;                     // the code goes to the session's own "mobileNo"
    fnd::TimePoint startDate{};
    std::function<void(bool)> buttonPressed;

private:
    bool isVoice() const { return tag() == kVoiceTag; }

    RequestGate gate_;
    uint64_t taps_ = 0;
};
