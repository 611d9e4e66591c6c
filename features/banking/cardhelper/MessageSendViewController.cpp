/*
 * Puts the system's text composer over the app's root screen, or an alert in its place when
 * texting is impossible. showSMSPicker is the entry that makes the checks; displaySMSComposerSheet
 * makes none, so it relies on being reached through it. The composer reports back to this object,
 * which then closes it.
 */
#include "features/banking/cardhelper/MessageSendViewController.h"

#include "features/banking/cardhelper/QuickAlert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "protocol/AppDelegateServices.h"

void MessageSendViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
}

void MessageSendViewController::showSMSPicker(const std::string& body, const std::string& phone) {
    if (!ui::MessageComposeViewController::isAvailable()) {
        quickAlertWithTitle(kNoComposer, "", "关闭");
    } else if (!ui::MessageComposeViewController::canSendText()) {
        quickAlertWithTitle(kCannotSend, "", "关闭");
    } else {
        displaySMSComposerSheet(body, phone);
    }
}

void MessageSendViewController::displaySMSComposerSheet(const std::string& body, const std::string& phone) {
    auto composer = fnd::make<ui::MessageComposeViewController>();
    // The delegate is a weak reference, so the callback below depends on this screen still being
    // alive when the user finishes.
    composer->setMessageComposeDelegate(weakSelf<MessageSendViewController>());
    composer->setBody(body);
    composer->setRecipients({phone});
    const bool tall = ui::Screen::bounds().size.height >= 568;
    composer->view()->setBackgroundColor(ui::Color::pattern(tall ? "iphone5_bj" : "iphone4_bj.png"));
    std::shared_ptr<ui::Window> window;
    // The app delegate's window comes first, the key window is the fallback; without a window or a
    // root controller nothing is presented.
    if (auto app = AppDelegateServices::defaultDelegate()) window = app->window();
    if (!window) window = ui::Application::shared()->keyWindow();
    if (auto root = window ? window->rootViewController() : nullptr) root->presentViewController(composer, true);
}

void MessageSendViewController::messageComposeViewControllerDidFinishWithResult(
    ui::MessageComposeViewController& controller, ui::MessageComposeResult result) {
    // Only a failure is told to the user; the composer is dismissed whatever the result.
    if (result == ui::MessageComposeResult::Failed) quickAlertWithTitle(kSendFailed, "", "关闭");
    controller.dismissViewController(true);
}
