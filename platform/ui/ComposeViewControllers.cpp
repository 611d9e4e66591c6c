/*
 * Builds the sheet that both composers show and records what they send in one simulated device. On
 * init a composer makes a ComposeSheet its root screen; a button on the sheet calls back into
 * finish, which settles the result, stores the message or mail in the shared device state, and
 * then tells the delegate. The capability checks and the simulator's setters work on that same
 * state, under its mutex. Nothing here dismisses the composer.
 */
#include "platform/ui/ComposeViewControllers.h"

#include <mutex>

#include "platform/foundation/Shared.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace ui {

namespace {

// The flags start out so that both kinds can be sent. The two lists grow in sending order, and m
// must be held to read or change anything here, which withDevice sees to.
struct Device {
    std::mutex m;
    bool composer = true;
    bool text = true;
    bool mail = true;
    bool fails = false;
    std::vector<SentTextMessage> messages;
    std::vector<SentMail> mails;
};

// Runs f on the device's state under its lock.
template <class F>
auto withDevice(F f) {
    // Declared before the lock, so the mutex is released before d is destroyed.
    auto d = fnd::Shared<Device>::instance();
    std::lock_guard lock(d->m);
    // The plain auto return type drops references, so a caller gets its own copy made while the
    // lock is held. f must not call withDevice again, because std::mutex is not recursive.
    return f(*d);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    // The separator depends on what is already in out, so {"a", "b"} gives "a, b", while an empty
    // first part adds no comma: {"", "b"} gives "b".
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// The sheet inside a composer: its header lines and text, "取消" on the left and "发送" on the right.
class ComposeSheet : public ViewController {
public:
    // lines is kept and not called until the view loads; done gets true for a send and false for a
    // cancel.
    ComposeSheet(std::string title, std::function<std::vector<std::string>()> lines, std::function<void(bool)> done)
        : lines_(std::move(lines)), done_(std::move(done)) {
        setTitle(std::move(title));
    }
    const char* className() const override { return "ComposeSheet"; }

    void viewDidLoad() override {
        double y = 8;
        // Without lines_ the sheet stays empty. The range-for keeps the temporary vector alive for
        // the whole loop.
        for (const auto& line : lines_ ? lines_() : std::vector<std::string>{}) {
            // Labels stand at y = 8, 42, 76 and so on, 30 points high with a 4-point gap whatever
            // the text's length. In a view 320 wide they are 300 wide, with 10 points on either
            // side.
            auto label = makeView<Label>(Rect(10, y, view()->bounds().size.width - 20, 30));
            label->setText(line);
            label->setNumberOfLines(0);
            view()->addSubview(label);
            y += 34;
        }
    }

protected:
    void init() override {
        ViewController::init();
        // Needs an object already owned by a shared_ptr, so this happens in init and not in the
        // constructor.
        auto self = sharedSelf<fnd::Object>();
        navigationItem()->setLeftBarButtonItem(fnd::make<BarButtonItem>("取消", BarButtonItemStyle::Plain, self, "cancel"));
        navigationItem()->setRightBarButtonItem(fnd::make<BarButtonItem>("发送", BarButtonItemStyle::Done, self, "send"));
        // The names must match those given to the two bar buttons, whose target is this sheet. The
        // handlers capture plain this, so they do not own the sheet they belong to.
        setActionHandler("cancel", [this](const std::shared_ptr<fnd::Object>&) { done(false); });
        setActionHandler("send", [this](const std::shared_ptr<fnd::Object>&) { done(true); });
    }

private:
    void done(bool send) {
        // The callback may lead the delegate to drop the composer and this sheet with it; keep
        // holds the sheet, and so the running done_, until the call returns.
        auto keep = sharedSelf<ComposeSheet>();
        if (done_) done_(send);
    }

    std::function<std::vector<std::string>()> lines_;
    std::function<void(bool)> done_;
};

}  // namespace

void ComposeViewController::init() {
    NavigationController::init();
    // Weak, because the composer holds the sheet and the sheet holds these lambdas; a shared_ptr
    // here would close a cycle and neither would be freed.
    std::weak_ptr<ComposeViewController> self = weakSelf<ComposeViewController>();
    // The sheet reads the recipients and text when it shows, after the application has set them.
    auto lines = [self] {
        std::vector<std::string> out;
        if (auto composer = self.lock()) {
            out = composer->headerLines();
            // The text comes after the headers and is added even when empty, so an empty body
            // still takes a label.
            out.push_back(composer->text());
        }
        return out;
    };
    setViewControllers({fnd::make<ComposeSheet>(title_, lines,
                                                [self](bool send) {
                                                    if (auto composer = self.lock()) composer->finish(send);
                                                })},
                       false);
}

bool MessageComposeViewController::isAvailable() {
    return withDevice([](Device& d) { return d.composer; });
}

bool MessageComposeViewController::canSendText() {
    // Both switches must be on: without the composer, a device that can text still answers false.
    return withDevice([](Device& d) { return d.composer && d.text; });
}

std::vector<std::string> MessageComposeViewController::headerLines() const {
    return {"收件人：" + joined(recipients_)};
}

void MessageComposeViewController::finish(bool send) {
    // The delegate gets *this and may release the composer during the call; keep holds it to the
    // end of the method.
    auto keep = sharedSelf<MessageComposeViewController>();
    MessageComposeResult result = MessageComposeResult::Cancelled;
    if (send) {
        // A failed send leaves no record. The lock is released before the delegate is called, so
        // the delegate can query the device without deadlock.
        result = withDevice([this](Device& d) {
            if (d.fails) return MessageComposeResult::Failed;
            d.messages.push_back({recipients_, body_});
            return MessageComposeResult::Sent;
        });
    }
    if (auto delegate = delegate_.lock()) delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

bool MailComposeViewController::canSendMail() {
    return withDevice([](Device& d) { return d.mail; });
}

std::vector<std::string> MailComposeViewController::headerLines() const {
    std::vector<std::string> lines{"收件人：" + joined(mail_.toRecipients), "主题：" + mail_.subject};
    for (const auto& attachment : mail_.attachments) lines.push_back("附件：" + attachment.fileName);
    return lines;
}

void MailComposeViewController::finish(bool send) {
    auto keep = sharedSelf<MailComposeViewController>();
    MailComposeResult result = MailComposeResult::Cancelled;
    std::optional<std::string> error;
    if (send) {
        result = withDevice([this](Device& d) {
            if (d.fails) return MailComposeResult::Failed;
            // Copies the whole mail, attachments included, so later changes to the composer do not
            // alter the record.
            d.mails.push_back(mail_);
            return MailComposeResult::Sent;
        });
        // Failed is the one result that carries an error text; Cancelled and Sent pass nullopt.
        if (result == MailComposeResult::Failed) error = "发送失败";
    }
    if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

void ComposerSimulator::setMessageComposerAvailable(bool available) {
    withDevice([available](Device& d) { d.composer = available; });
}

void ComposerSimulator::setCanSendText(bool can) {
    withDevice([can](Device& d) { d.text = can; });
}

void ComposerSimulator::setCanSendMail(bool can) {
    withDevice([can](Device& d) { d.mail = can; });
}

void ComposerSimulator::setSendingFails(bool fails) {
    // One switch for both kinds: text messages and mails fail together.
    withDevice([fails](Device& d) { d.fails = fails; });
}

std::vector<SentTextMessage> ComposerSimulator::sentMessages() {
    return withDevice([](Device& d) { return d.messages; });
}

std::vector<SentMail> ComposerSimulator::sentMails() {
    return withDevice([](Device& d) { return d.mails; });
}

}  // namespace ui
