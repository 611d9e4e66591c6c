#pragma once
// The form of a bank message with pieces to type: fixed texts as labels, typed pieces as fields, joined in
// order into the message that the composer then shows addressed to the bank's number.
#include <memory>

#include "features/banking/cardhelper/MessageSendViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class SendMessageViewController : public MessageSendViewController {
public:
    static constexpr const char* kSend = "发送短信";
    SendMessageViewController() : MessageSendViewController("SendMessageViewController") {}
    const char* className() const override { return "SendMessageViewController"; }
    static void registerClass();

    // The service to compose; set before the form is pushed.
    void setData(fnd::Value function) { data = std::move(function); }
    void viewDidLoad() override;
    // A touch on the screen's empty space ends the editing (the keyboard goes away).
    void touchesBegan() override;
    static void setTextField(ui::TextField& field, int64_t keyboardType);
    void send();
    // The message as the form stands: the shown texts and the typed ones, in order, without separators.
    std::string composedMessage() const;

    fnd::Value data;
    std::shared_ptr<ui::Label> part1Label, part3LeftLabel, part3RightLabel;
    std::shared_ptr<ui::TextField> part2Field, part4Field;
    std::shared_ptr<ui::ImageView> part2BgView, part4BgView;
    std::shared_ptr<ui::Button> sendBtn;
    int64_t part2FieldLimit = 0, part4FieldLimit = 0;
};
