/*
 * Builds the three menu rows from a small table and opens the screen that belongs to the tapped
 * one. The loop index becomes the row's tag, and the tag is all that gotoNext receives to choose
 * the next screen. Each tap makes a new screen, which replaces the one held in the member.
 */
#include "features/mall/gifts/GiftMainVC.h"

#include "features/mall/gifts/GiftBagRecord.h"
#include "features/mall/gifts/GiftSearchVC.h"
#include "features/mall/gifts/GiftSendingVC.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void GiftMainVC::registerClass() {
    fnd::Registry::define<GiftMainVC>("GiftMainVC").method("gotoNext:", [](GiftMainVC& self, const fnd::Arguments& a) {
        auto sender = a.empty() ? nullptr : a[0].handleAs<ui::View>();
        if (sender) self.gotoNext(sender->tag());
    });
}

void GiftMainVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("礼包");
    initHelp(std::string("RedEnvelope"));
    initBackTitle("back");
    struct Row {
        const char* title;
        double top;
        ui::Size icon;
    };
    // The position here is also the tag and the number in the icon's file name, so reordering the
    // rows means changing gotoNext and the pictures too.
    const Row kRows[] = {{"免费送礼包", 20, {21, 27}}, {"我送的礼包", 90, {25, 29}}, {"收到的礼包", 141, {21, 27}}};
    const double width = ui::Screen::bounds().size.width;
    for (int i = 0; i < 3; ++i) {
        auto row = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, kRows[i].top, width, 50));
        row->setBackgroundColor(ui::Color::white());
        row->setTag(i);
        auto icon = ui::makeView<ui::ImageView>(ui::Rect(20, 11.5, kRows[i].icon.width, kRows[i].icon.height));
        icon->setImage(gifts::picture("leftImage" + std::to_string(i) + ".png", kRows[i].icon));
        auto label = ui::makeView<ui::Label>(ui::Rect(57, (50 - 37) / 2.0, 190, 37));
        label->setText(kRows[i].title);
        // The arrow ends 13 points from the right edge and is centred in the 50-point row: at a
        // width of 320 it starts at x = 299 and y = 17.5.
        auto arrow = ui::makeView<ui::ImageView>(ui::Rect(width - 13 - 8, (50 - 15) / 2.0, 8, 15));
        arrow->setImage(gifts::picture("rightImage.png", {8, 15}));
        row->addSubview(icon);
        row->addSubview(label);
        row->addSubview(arrow);
        // The action is found by its text, which must match the name given in registerClass.
        row->addTarget(sharedSelf(), "gotoNext:", ui::ControlEventTouchUpInside);
        view()->addSubview(row);
    }
}

void GiftMainVC::gotoNext(int tag) {
    std::shared_ptr<ui::ViewController> next;
    if (tag == 0) {
        giftSendingVC = fnd::make<GiftSendingVC>();
        next = giftSendingVC;
    } else if (tag == 1 || tag == 2) {
        giftSearchVC = fnd::make<GiftSearchVC>();
        // Tag 1 becomes giftType 0 (sent) and tag 2 becomes 1 (received). It is set before the
        // push because the search screen picks its title from it when it loads.
        giftSearchVC->giftType = tag - 1;
        next = giftSearchVC;
    }
    // Another tag leaves next null, and nothing is pushed.
    if (auto navigation = navigationController(); next && navigation) navigation->pushViewController(next, true);
}
