/*
 * Offers two buttons, one for the payment form and one for the payment records. Both buttons send
 * the same registered action, "nextStep:", and nextStep tells them apart by tag before pushing the
 * chosen screen.
 */
#include "features/life/PubicPay/PublicPayMainViewController.h"

#include "common/ImageCategories.h"
#include "features/life/PubicPay/PublicPayRecordViewController.h"
#include "features/life/PubicPay/PublicPayViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

void PublicPayMainViewController::registerClass() {
    // The buttons reach nextStep by this name, so it must match the text given to addTarget. A
    // call without arguments passes null, which nextStep accepts.
    fnd::Registry::define<PublicPayMainViewController>("PublicPayMainViewController")
        .method("nextStep:", [](PublicPayMainViewController& self, const fnd::Arguments& arguments) {
            self.nextStep(arguments.empty() ? nullptr : arguments[0].handle());
        });
}

void PublicPayMainViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("公共缴费");
    const double width = view()->bounds().size.width - 40;
    double y = 30;
    // The tags are 100 and 101. With a height of 44 and a step of 64, the buttons start at 30 and
    // 94, leaving a gap of 20.
    for (const auto& [text, tag] : {std::pair{"水电煤缴费", kPayTag}, std::pair{"缴费记录", kPayTag + 1}}) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y, width, 44));
        button->setTitle(std::string(text));
        button->setTag(tag);
        button->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
        button->addTarget(sharedSelf(), "nextStep:", ui::ControlEventTouchUpInside);
        view()->addSubview(button);
        y += 64;
    }
}

void PublicPayMainViewController::nextStep(const std::shared_ptr<fnd::Object>& sender) {
    // A null sender, or one that is not a view, gives a null button and so falls through to the
    // records screen.
    const auto button = std::dynamic_pointer_cast<ui::View>(sender);
    std::shared_ptr<ui::ViewController> next;
    if (button && button->tag() == kPayTag) {
        next = fnd::make<PublicPayViewController>();
    } else {
        next = fnd::make<PublicPayRecordViewController>();
    }
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}
