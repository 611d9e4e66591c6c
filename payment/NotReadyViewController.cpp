/*
 * Shows a fixed notice under a title that the caller supplies through the registered
 * "setMenuItem:" method. The layout ignores its owner, since nothing in it has to be reached again
 * later.
 */
#include "payment/NotReadyViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void NotReadyViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<NotReadyViewController>("NotReadyViewController")
        .method("setMenuItem:",
                [](NotReadyViewController& self, const fnd::Arguments& a) { self.setMenuItem(a.at(0)); });
    ui::LayoutRegistry::add("NotReadyViewController", [](fnd::Object&) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        // The width leaves 20 points free on both sides: a 320-point screen gives a 280-point
        // label.
        auto notice = ui::makeView<ui::Label>(ui::Rect(20, 100, root->bounds().size.width - 40, 30));
        notice->setTextAlignment(ui::TextAlignment::Center);
        notice->setText("该功能即将推出，敬请期待");
        root->addSubview(notice);
        return root;
    });
}

void NotReadyViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setFor7();
}

// An entry whose "title" is not text leaves the screen's title unchanged.
void NotReadyViewController::setMenuItem(const fnd::Value& item) {
    const fnd::Value& title = item["title"];
    if (title.isText()) setTitle(*title.text());
}
