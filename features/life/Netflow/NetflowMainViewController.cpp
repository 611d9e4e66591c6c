/*
 * Shows two buttons that lead to the data products and to the purchase records. A tap travels by
 * name: the button holds an action string, the registry maps it to a method, and that method
 * pushes a new screen on the navigation stack.
 */
#include "features/life/Netflow/NetflowMainViewController.h"

#include "common/ImageCategories.h"
#include "features/life/Netflow/NetflowRecordViewController.h"
#include "features/life/Netflow/NetflowViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

// These names must equal the action strings in viewDidLoad, letter for letter.
void NetflowMainViewController::registerClass() {
    fnd::Registry::define<NetflowMainViewController>("NetflowMainViewController")
        .method("gotoNetflowProduct",
                [](NetflowMainViewController& self, const fnd::Arguments&) { self.gotoNetflowProduct(); })
        .method("gotoNetflowRecord",
                [](NetflowMainViewController& self, const fnd::Arguments&) { self.gotoNetflowRecord(); });
}

void NetflowMainViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("流量充值");
    initHelp("flowRechange");
    const double width = view()->bounds().size.width - 40;
    double y = 30;
    // Each pass places one button 44 high and moves y on by 64, so they start at 30 and 94 with a
    // gap of 20. The width of view minus 40 leaves 20 on either side.
    for (const auto& [text, action] :
         {std::pair{"流量产品", "gotoNetflowProduct"}, std::pair{"充值记录", "gotoNetflowRecord"}}) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y, width, 44));
        button->setTitle(std::string(text));
        button->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
        button->addTarget(sharedSelf(), action, ui::ControlEventTouchUpInside);
        view()->addSubview(button);
        y += 64;
    }
}

void NetflowMainViewController::gotoNetflowProduct() {
    // Outside a navigation controller the tap does nothing.
    if (auto navigation = navigationController()) {
        navigation->pushViewController(fnd::make<NetflowViewController>(), true);
    }
}

void NetflowMainViewController::gotoNetflowRecord() {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(fnd::make<NetflowRecordViewController>(), true);
    }
}
