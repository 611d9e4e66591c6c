#pragma once
// The system's text-message and mail composers, presented modally by the application. Each shows its
// recipients and text with "取消" and "发送"; the delegate hears how it ended and dismisses it. What the
// device sends, and whether it can send at all, is the simulated device's (ComposerSimulator).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/ui/NavigationController.h"

namespace ui {

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailAttachment {
    fnd::Bytes data;
    std::string mimeType;
    std::string fileName;
    bool operator==(const MailAttachment&) const = default;
};

struct SentTextMessage {
    std::vector<std::string> recipients;
    std::string body;
    bool operator==(const SentTextMessage&) const = default;
};

struct SentMail {
    std::string subject;
    std::vector<std::string> toRecipients;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
    bool operator==(const SentMail&) const = default;
};

class MessageComposeViewController;
class MailComposeViewController;

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController&,
                                                                 MessageComposeResult) {}
};

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult,
                                                          const std::optional<std::string>& /*error*/) {}
};

// The part both composers share: the sheet with its two buttons, and the end of it.
class ComposeViewController : public NavigationController {
public:
    explicit ComposeViewController(std::string title) : title_(std::move(title)) {}

protected:
    void init() override;
    // The lines the sheet shows above the text ("收件人：…", "主题：…").
    virtual std::vector<std::string> headerLines() const = 0;
    virtual std::string text() const = 0;
    virtual void finish(bool send) = 0;

private:
    std::string title_;
};

class MessageComposeViewController : public ComposeViewController {
public:
    MessageComposeViewController() : ComposeViewController("新信息") {}
    const char* className() const override { return "MessageComposeViewController"; }

    // Whether the system has the composer at all, and whether the device can send text messages.
    static bool isAvailable();
    static bool canSendText();

    void setBody(std::string body) { body_ = std::move(body); }
    const std::string& body() const { return body_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::vector<std::string>& recipients() const { return recipients_; }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

protected:
    std::vector<std::string> headerLines() const override;
    std::string text() const override { return body_; }
    void finish(bool send) override;

private:
    std::string body_;
    std::vector<std::string> recipients_;
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
};

class MailComposeViewController : public ComposeViewController {
public:
    MailComposeViewController() : ComposeViewController("新邮件") {}
    const char* className() const override { return "MailComposeViewController"; }

    // Whether the device has a mail account set up.
    static bool canSendMail();

    void setSubject(std::string subject) { mail_.subject = std::move(subject); }
    void setToRecipients(std::vector<std::string> recipients) { mail_.toRecipients = std::move(recipients); }
    void setMessageBody(std::string body, bool isHTML) {
        mail_.body = std::move(body);
        mail_.bodyIsHTML = isHTML;
    }
    void addAttachmentData(fnd::Bytes data, std::string mimeType, std::string fileName) {
        mail_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    }
    const SentMail& mail() const { return mail_; }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

protected:
    std::vector<std::string> headerLines() const override;
    std::string text() const override { return mail_.body; }
    void finish(bool send) override;

private:
    SentMail mail_;
    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
};

// The simulated device's messages and mail: what it can do, and what it sent. Reset with each test world;
// by default the composer is there and both can send.
class ComposerSimulator {
public:
    static void setMessageComposerAvailable(bool available);
    static void setCanSendText(bool can);
    static void setCanSendMail(bool can);
    // Sends fail (the network refuses them) until set back.
    static void setSendingFails(bool fails);
    static std::vector<SentTextMessage> sentMessages();
    static std::vector<SentMail> sentMails();
};

}  // namespace ui
