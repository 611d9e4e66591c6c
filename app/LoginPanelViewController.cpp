#include "app/LoginPanelViewController.h"

#include "platform/ui/Button.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"

void LoginPanelViewController::registerClass() {
    fnd::Registry::define<LoginPanelViewController>("LoginPanelViewController")
        .method("close", [](LoginPanelViewController& self, const fnd::Arguments&) { self.close(); });
}

void LoginPanelViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("登录");
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 80, 280, 30});
    label->setText("请登录");
    view()->addSubview(label);
    if (showDismissBtn) {
        auto button = std::make_shared<ui::Button>(ui::Rect{20, 20, 60, 30});
        button->setTitle(std::string("关闭"));
        button->addTarget(sharedSelf(), "close", ui::ControlEventTouchUpInside);
        view()->addSubview(button);
    }
}

void LoginPanelViewController::close() {
    if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
}
