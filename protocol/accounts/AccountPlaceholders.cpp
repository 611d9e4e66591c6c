/*
 * Builds three view controllers on one pattern: registerClass registers the base class, then the
 * class and a bare full-screen layout under the name the constructor also hands to the base, and
 * viewDidLoad adds titles or controls after the base's own work. The message sheet also publishes
 * its close action by name, so a tap on its button reaches the block its creator set.
 */
#include "protocol/accounts/AccountPlaceholders.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// The factory ignores the object it is given and reads the screen bounds when it runs, not at
// registration.
void addPlainLayout(const char* name) {
    ui::LayoutRegistry::add(name, [](fnd::Object&) { return ui::makeView<ui::View>(ui::Screen::bounds()); });
}

}  // namespace

void RegisterViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<RegisterViewController>("RegisterViewController");
    addPlainLayout("RegisterViewController");
}

void RegisterViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("注册");
    initBackTitle("back");
}

void RegisterViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void ResetPasswordViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<ResetPasswordViewController>("ResetPasswordViewController");
    addPlainLayout("ResetPasswordViewController");
}

void ResetPasswordViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("找回密码");
    initBackTitle("back");
}

void NewMessageViewController::registerClass() {
    VarnelViewController::registerClass();
    // The name "close" must match the action string given to the button in viewDidLoad; the lambda
    // drops the arguments.
    fnd::Registry::define<NewMessageViewController>("NewMessageViewController")
        .method("close", [](NewMessageViewController& self, const fnd::Arguments&) { self.close(); });
    addPlainLayout("NewMessageViewController");
}

void NewMessageViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    auto close = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 40, 80, 30));
    close->setTitle(std::string("关闭"));
    close->addTarget(sharedSelf(), "close", ui::ControlEventTouchUpInside);
    view()->addSubview(close);
}

void NewMessageViewController::close() {
    // Runs a local copy, so the callable survives even if the block replaces removeBlock_ or frees
    // this controller. With no block set, nothing happens.
    if (auto block = removeBlock_) block();
}
