/*
 * Requests a verification code and locks the button for a countdown once the server has accepted
 * the request. A tap runs requestSMS, a passed reply calls startTime, and timeDown then
 * reschedules itself until the time is used up and resetTime makes the button ready again.
 * pairWith has to supply the number's source and the purpose before the first tap; it also
 * installs the callback that blocks the paired view during the countdown.
 */
#include "accounts/SMSButton.h"

#include <cstdio>

#include "app/HomeMenu.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr const char* kAlertTitle = "提示";

// The counting title with the remaining seconds rounded as printf's "%0.0f" rounds them.
std::string countingTitle(bool voice, double remaining) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, voice ? "请等待电话,%0.0f秒" : "请等待短信,%0.0f秒", remaining);
    return buffer;
}

}  // namespace

// The tag must be set before resetTime, which picks the title by it. The target is the button
// itself, so a shared_ptr has to own it already; that is why this is done in a factory.
std::shared_ptr<SMSButton> SMSButton::initwithTag(int tag) {
    auto button = fnd::make<SMSButton>();
    button->setTag(tag);
    button->setBackgroundImage(imageWithColor(HomeMenu::accentColor()));
    setCornerRadius(*button, 2);
    button->setTitleColor(ui::Color::white());
    button->titleLabel().setFont(ui::Font::system(14));
    // The sender of the action is the button itself, so the handler holds no reference to it.
    button->setActionHandler("requestSMS", [](const std::shared_ptr<fnd::Object>& sender) {
        if (auto self = std::dynamic_pointer_cast<SMSButton>(sender)) self->requestSMS();
    });
    button->addTarget(button, "requestSMS", ui::ControlEventTouchUpInside);
    button->resetTime();
    return button;
}

void SMSButton::resetTime() {
    setEnabled(true);
    setTitle(std::string(isVoice() ? "获取语音验证码" : "获取短信验证码"), ui::ControlStateNormal);
}

// startDate has to be set before the first timeDown, which measures from it. A later call moves
// the start, and steps already pending then count from the new one.
void SMSButton::startTime() {
    setEnabled(false);
    startDate = fnd::Clock::now();
    timeDown();
}

void SMSButton::timeDown() {
    // After 37.2 s this is 82.8, shown as 83. A late step skips a number but does not lengthen the
    // wait.
    const double remaining = kCountdownSeconds - fnd::toSeconds(fnd::Clock::now() - startDate);
    if (remaining < 0) {
        if (buttonPressed) buttonPressed(true);
        resetTime();
        return;
    }
    setTitle(countingTitle(isVoice(), remaining), ui::ControlStateDisabled);
    // A screen closed meanwhile lets the button go; the pending step then finds nothing to touch.
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(1.0), [weak = weakSelf<SMSButton>()] {
        if (auto self = weak.lock()) self->timeDown();
    });
}

void SMSButton::requestSMS() {
    auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::string phone = forSelf ? ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()
                                          : (txtField ? txtField->text() : std::string());
        if (!StringAdditions::isPhoneNumberString(phone)) {
            MsgHelp::alertTitle(kAlertTitle, "请填写正确的手机号码");
            return std::nullopt;
        }
        fnd::Dictionary params{{"mobileNo", phone}, {"appType", smsType}};
        // Only voice requests carry "content_type"; with tag 1 it is "01".
        if (isVoice()) {
            char type[16];
            std::snprintf(type, sizeof type, "0%d", tag());
            params.set("content_type", std::string(type));
        }
        return params;
    };
    const auto check = road::ReplyCheck("GetMobileMac").sink([](const std::string& message) {
        MsgHelp::alertTitle(kAlertTitle, message);
    });
    auto weak = weakSelf<SMSButton>();
    // Every tap sends (a code may be asked for again before the first reply), so each is a kind of its own.
    const std::string kind = "GetMobileMac#" + std::to_string(++taps_);
    road::send(sharedSelf(), gate_, road::Request("GetMobileMac").kind(kind).fill(fill).check(check),
               road::OnReply([weak](const road::Reply& reply) {
                   auto self = weak.lock();
                   if (!self) return;
                   // A failed reply starts no countdown, so the button stays enabled for another
                   // try.
                   if (!reply.passed()) {
                       reply.show();
                       return;
                   }
                   MsgHelp::defaultMsgHelp()->showHUDmessage("发送成功");
                   // Blocks the paired view only now that the code is accepted, not at the tap;
                   // timeDown calls it with true at the end.
                   if (self->buttonPressed) self->buttonPressed(false);
                   self->startTime();
               }));
}

void SMSButton::pairWith(std::string type, const std::shared_ptr<ui::View>& other) {
    pairWith(nullptr, std::move(type), other);
    // Must follow the call above, which sets forSelf to false.
    forSelf = true;
}

void SMSButton::pairWith(std::shared_ptr<ui::TextField> field, std::string type, const std::shared_ptr<ui::View>& other) {
    txtField = std::move(field);
    smsType = std::move(type);
    forSelf = false;
    // The view is held weakly, so the button does not keep it alive; a null or destroyed view
    // makes the callback do nothing.
    buttonPressed = [weak = std::weak_ptr<ui::View>(other)](bool ready) {
        auto container = weak.lock();
        if (!container) return;
        container->setUserInteractionEnabled(ready);
        container->setAlpha(ready ? 1.0 : 0.5);
    };
}
