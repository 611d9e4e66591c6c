#pragma once
// The base of the card assistant's screens: opens the system's text-message composer with a body and one
// recipient, or says why it cannot, and closes it when the user is done.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/ComposeViewControllers.h"

class MessageSendViewController : public VarnelViewController, public ui::MessageComposeViewControllerDelegate {
public:
    static constexpr const char* kNoComposer = "iOS版本过低,iOS4.0以上才支持程序内发送短信";
    static constexpr const char* kCannotSend = "设备没有短信功能";
    static constexpr const char* kSendFailed = "短信发送失败";
    explicit MessageSendViewController(std::string layoutName) : VarnelViewController(std::move(layoutName)) {}
    const char* className() const override { return "MessageSendViewController"; }

    void viewDidLoad() override;
    void showSMSPicker(const std::string& body, const std::string& phone);
    void displaySMSComposerSheet(const std::string& body, const std::string& phone);
    void messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                         ui::MessageComposeResult result) override;
};
