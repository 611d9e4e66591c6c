/*
 * Asks for a bank card password on a screen of its own and returns the outcome through a callback.
 * registerClass installs the screen as the opener of PasswordEntry; a request then creates the
 * screen, stores the callback and presents it on the main thread. The text field's delegate method
 * filters typing, and both bar buttons end in finish, which uses up the stored callback, so its
 * being empty marks the request as answered.
 */
#include "payment/PasswordInputViewController.h"

#include <utility>

#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/AppDelegateServices.h"

namespace {
// Counted in UTF-16 units, both while typing and when Done is tapped.
constexpr size_t kPasswordLength = 6;
}

void PasswordInputViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<PasswordInputViewController>("PasswordInputViewController")
        .method("leftAction", [](PasswordInputViewController& self, const fnd::Arguments&) { self.leftAction(); })
        .method("rightAction", [](PasswordInputViewController& self, const fnd::Arguments&) { self.rightAction(); });
    ui::LayoutRegistry::add("PasswordInputViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        root->setBackgroundColor(ui::Color::white());
        auto field = ui::makeView<ui::TextField>(ui::Rect(20, 30, root->bounds().size.width - 40, 40));
        field->setPlaceholder("请输入6位银行卡密码");
        field->setSecureTextEntry(true);
        field->setKeyboardType(ui::KeyboardType::NumberPad);
        field->setBorderStyle(ui::BorderStyle::RoundedRect);
        root->addSubview(field);
        if (auto* screen = dynamic_cast<PasswordInputViewController*>(&owner)) screen->psdTextField = field;
        return root;
    });
    // The returned pointer is dropped here, since the presentation holds the screen from then on.
    PasswordEntry::setOpener([](PasswordEntry::Result result) { initWithPasswordResult(std::move(result)); });
}

std::shared_ptr<PasswordInputViewController> PasswordInputViewController::initWithPasswordResult(
    PasswordEntry::Result result) {
    auto screen = fnd::make<PasswordInputViewController>();
    // The callback is stored before the screen is shown, because rightAction does nothing without
    // one.
    screen->cardPasswordResult = std::move(result);
    fnd::performOnMainThread([screen] { screen->showView(); }, true);
    return screen;
}

void PasswordInputViewController::showView() {
    auto delegate = AppDelegateServices::defaultDelegate();
    auto presenter = delegate && delegate->window() ? delegate->window()->rootViewController() : nullptr;
    if (!presenter) return;
    // A screen that already presents another cannot present a second one: the top-most presented screen does.
    while (auto presented = presenter->presentedViewController()) presenter = presented;
    // The navigation controller supplies the bar that carries the Cancel and Done items set in
    // viewDidLoad.
    presenter->presentViewController(fnd::make<ZkNavigationController>(sharedSelf<PasswordInputViewController>()), false);
}

void PasswordInputViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("请输入密码");
    auto self = sharedSelf();
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Cancel, self, "leftAction"));
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Done, self, "rightAction"));
    if (psdTextField) {
        psdTextField->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self));
        psdTextField->becomeFirstResponder();
    }
}

void PasswordInputViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    cardPasswordResult = nullptr;
    psdTextField = nullptr;
}

bool PasswordInputViewController::textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range,
                                                                  const std::string& replacement) {
    // With six digits entered, typing over a selected one is refused, as 6 + 1 = 7 is more than 6.
    // A deletion has an empty replacement, so 6 + 0 passes and the loop below has nothing to
    // check.
    if (fnd::text::utf16Length(field.text()) + fnd::text::utf16Length(replacement) > kPasswordLength) return false;
    for (char c : replacement) {
        // One bad character refuses the whole replacement, so a pasted "12a" adds nothing. The
        // bytes of a full-width digit fall outside '0' to '9' and are refused too.
        if (c < '0' || c > '9') {
            // One alert for a run of refused characters: typing goes on under it, and it is not stacked.
            if (auto shown = illegalAlert_.lock(); !shown || !shown->isVisible()) {
                auto alert = std::make_shared<ui::AlertView>("提示", "禁止输入非法字符",
                                                             std::weak_ptr<ui::AlertViewDelegate>(), std::string("知道了"));
                alert->show();
                // Held weakly, so this screen does not prolong the alert's life; once it is gone,
                // lock() gives null and the next bad character raises a new one.
                illegalAlert_ = alert;
            }
            return false;
        }
    }
    return true;
}

void PasswordInputViewController::leftAction() { finish(std::nullopt, true); }

void PasswordInputViewController::rightAction() {
    if (!cardPasswordResult) return;  // handed over already: a second tap is the same act
    const std::string text = psdTextField ? psdTextField->text() : std::string();
    // The typing filter sets only an upper limit, so a short entry is caught here: 4 digits bring
    // up the alert, and the callback is kept for another try.
    if (fnd::text::utf16Length(text) != kPasswordLength) {
        MsgHelp::alertTitle("提示", psdTextField ? psdTextField->placeholder() : std::string());
        return;
    }
    finish(text, false);
}

void PasswordInputViewController::finish(const std::optional<std::string>& password, bool cancelled) {
    // The member is emptied before the call, so a callback that leads back here finds nothing to
    // call twice. The password is a copy of the field's text, so emptying the field afterwards
    // does not alter what was handed over.
    if (auto result = std::exchange(cardPasswordResult, nullptr)) result(password, cancelled);
    if (psdTextField) psdTextField->setText("");
    dismissViewController(false);
}
