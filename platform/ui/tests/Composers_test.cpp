// The text-message and mail composers: what they show, what the device sends, and how each ends.
#include <gtest/gtest.h>

#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Delegate for both composers. It notes the result and then dismisses the composer itself, so that
// root has nothing presented when a test presents the next one.
struct Heard : fnd::Object, MessageComposeViewControllerDelegate, MailComposeViewControllerDelegate {
    std::vector<MessageComposeResult> messages;
    std::vector<std::pair<MailComposeResult, std::optional<std::string>>> mails;
    void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& c,
                                                         MessageComposeResult result) override {
        messages.push_back(result);
        c.dismissViewController(true);
    }
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& c, MailComposeResult result,
                                                  const std::optional<std::string>& error) override {
        // The error text is kept beside the result, so a test can check that the two agree.
        mails.emplace_back(result, error);
        c.dismissViewController(true);
    }
};

struct Composers : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> root = fnd::make<ViewController>();
    std::shared_ptr<Heard> heard = fnd::make<Heard>();
    Driver driver;

    // Root sits inside a navigation controller in a visible window, and settling here lets the
    // first show finish before a test presents anything.
    Composers() {
        window->setRootViewController(fnd::make<NavigationController>(root));
        window->makeKeyAndVisible();
        driver.settle();
    }
    // Presents a filled-in composer from root and waits until it is on screen. Call it only while
    // root presents nothing, as after a finished round.
    std::shared_ptr<MessageComposeViewController> presentMessage() {
        auto composer = fnd::make<MessageComposeViewController>();
        composer->setBody("KHYE 1234");
        composer->setRecipients({"95500", "10086"});
        composer->setMessageComposeDelegate(heard);
        // EXPECT and not ASSERT, because the fatal GoogleTest macros work only in functions that
        // return void and this one returns the composer.
        EXPECT_TRUE(root->presentViewController(composer, true));
        driver.settle();
        return composer;
    }
};

// Three rounds with the same text: sent, cancelled, then failed. Each one goes through the
// delegate, which closes the composer, so the next round starts from a bare root.
TEST_F(Composers, AMessageShowsItsRecipientsAndBodyAndEndsAsTheUserAndTheNetworkDecide) {
    EXPECT_TRUE(MessageComposeViewController::isAvailable());
    EXPECT_TRUE(MessageComposeViewController::canSendText());
    presentMessage();
    // The recipients appear on one line after the label, joined by a comma and a space in the
    // order they were set.
    EXPECT_TRUE(driver.isVisible("收件人：95500, 10086"));
    EXPECT_TRUE(driver.isVisible("KHYE 1234"));
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    driver.settle();
    // The delegate asked for the dismissal during the tap; after settling, root presents nothing.
    EXPECT_EQ(root->presentedViewController(), nullptr);

    presentMessage();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    driver.settle();

    // Set only before the third round, so the user's tap is the same as in the first round and
    // just the outcome of sending differs.
    ComposerSimulator::setSendingFails(true);
    presentMessage();
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    driver.settle();

    EXPECT_EQ(heard->messages, (std::vector<MessageComposeResult>{MessageComposeResult::Sent,
                                                                  MessageComposeResult::Cancelled,
                                                                  MessageComposeResult::Failed}));
    // Three results were reported, but only the first round counts as sent: neither the cancelled
    // message nor the failed one is in this list.
    EXPECT_EQ(ComposerSimulator::sentMessages(), (std::vector<SentTextMessage>{{{"95500", "10086"}, "KHYE 1234"}}));
}

// Sending text needs both the composer and the ability to send. Each is switched off in turn, and
// the first is restored in between so that the second is tested alone.
TEST_F(Composers, TheDeviceCanLackTheComposerOrTheMeansToSend) {
    ComposerSimulator::setCanSendText(false);
    EXPECT_TRUE(MessageComposeViewController::isAvailable());
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    ComposerSimulator::setCanSendText(true);
    ComposerSimulator::setMessageComposerAvailable(false);
    EXPECT_FALSE(MessageComposeViewController::isAvailable());
    EXPECT_FALSE(MessageComposeViewController::canSendText()) << "no composer, nothing sends";
    // The mail setting is separate: taking away the message composer leaves mail able to send.
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    ComposerSimulator::setCanSendMail(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST_F(Composers, AMailCarriesItsSubjectBodyAndAttachmentsOrReportsTheFailure) {
    // Builds a new mail on each call, so the failing round carries the same content as the
    // successful one.
    auto present = [&] {
        auto mail = fnd::make<MailComposeViewController>();
        mail->setSubject("分享");
        mail->setMessageBody("下载地址", false);
        mail->addAttachmentData(fnd::bytesOf("png"), "image/png", "icon.png");
        mail->setMailComposeDelegate(heard);
        EXPECT_TRUE(root->presentViewController(mail, true));
        driver.settle();
    };
    present();
    // The subject and the attachment's file name are shown with their labels in front; the
    // attachment's bytes are checked only in the sent mail below.
    EXPECT_TRUE(driver.isVisible("主题：分享"));
    EXPECT_TRUE(driver.isVisible("附件：icon.png"));
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    driver.settle();
    ComposerSimulator::setSendingFails(true);
    present();
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    driver.settle();

    // Fatal on purpose: the lines below index both entries, which would be out of range if a
    // callback had not come.
    ASSERT_EQ(heard->mails.size(), 2u);
    EXPECT_EQ(heard->mails[0].first, MailComposeResult::Sent);
    // The error is empty for a sent mail and has a value for a failed one; the wording is left
    // open.
    EXPECT_EQ(heard->mails[0].second, std::nullopt);
    EXPECT_EQ(heard->mails[1].first, MailComposeResult::Failed);
    EXPECT_TRUE(heard->mails[1].second.has_value());
    // The expected mail repeats what was set above. The second field is empty because the test
    // sets nothing for it, and false is the flag given with the body.
    const SentMail sent{"分享", {}, "下载地址", false, {{fnd::bytesOf("png"), "image/png", "icon.png"}}};
    // One entry from two attempts: the failed mail is not recorded as sent.
    EXPECT_EQ(ComposerSimulator::sentMails(), std::vector<SentMail>{sent});
}

}  // namespace
}  // namespace ui
