#pragma once
// An alert: title, message, buttons (the cancel button first when given), tag and delegate. A press
// tells the delegate the button (clicked), then the alert goes away (will- and did-dismiss). Visible
// alerts are listed by the application, which keeps one on screen at a time: an alert shown while another
// is up waits until every alert shown before it has been answered.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) {}
    virtual void alertViewCancel(AlertView&) {}
};

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
              std::optional<std::string> cancelButtonTitle = std::nullopt, std::vector<std::string> otherButtonTitles = {});
    const char* className() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    // The alignment of every text label but the title (the message); centred unless set.
    TextAlignment bodyTextAlignment() const { return bodyAlignment_; }
    void setBodyTextAlignment(TextAlignment a) { bodyAlignment_ = a; }
    size_t addButton(std::string title);
    size_t numberOfButtons() const { return buttons_.size(); }
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    int cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(int i) { cancel_ = i; }
    int firstOtherButtonIndex() const;

    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    // A function called with the pressed button after the delegate's click (kit and seam use).
    void setButtonHandler(std::function<void(int)> handler) { handler_ = std::move(handler); }

    // On screen now, or once the alerts shown before it have been answered.
    void show();
    bool isVisible() const { return visible_; }
    // Shown, and waiting for the alert on screen to be answered.
    bool isWaiting() const { return waiting_; }
    // A user's press: clicked, then dismissed with that button.
    void pressButton(int index);
    // Dismissal by code (no click call).
    void dismissWithClickedButtonIndex(int index, bool animated);

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;

    // Kit internal: the application brings up a waiting alert.
    void cameUp();

private:
    std::string title_, message_;
    std::vector<std::string> buttons_;
    int cancel_ = -1;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::function<void(int)> handler_;
    bool visible_ = false;
    bool waiting_ = false;
    TextAlignment bodyAlignment_ = TextAlignment::Center;
};

}  // namespace ui
