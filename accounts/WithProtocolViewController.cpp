/*
 * Shows a text handed in by the caller and offers two ways on: the bar item pops the screen, and
 * the button under the text pushes the card form on top of it. The layout connects the button and
 * gives the screen its views, so it has to run before viewDidLoad can put the text in place.
 */
#include "accounts/WithProtocolViewController.h"

#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void WithProtocolViewController::registerClass() {
    OstrelUIViewController::registerClass();
    fnd::Registry::define<WithProtocolViewController>("WithProtocolViewController")
        .method("agree", [](WithProtocolViewController& s, const fnd::Arguments&) { s.agree(); });
    ui::LayoutRegistry::add("WithProtocolViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        const ui::Rect bounds = root->bounds();
        constexpr double kButtonHeight = 44;
        // The text ends 10 points above the button. On a root 480 high it spans 10 to 406, and the
        // button spans 416 to 460.
        auto textview = ui::makeView<ui::TextView>(
            ui::Rect(10, 10, bounds.size.width - 20, bounds.size.height - kButtonHeight - 40));
        textview->setEditable(false);
        textview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(textview);
        auto agree = ui::Button::make(ui::ButtonType::Custom,
                                      ui::Rect(20, bounds.size.height - kButtonHeight - 20, bounds.size.width - 40,
                                               kButtonHeight));
        agree->setTitle(std::string(WithProtocolViewController::kAgreeTitle));
        agree->setTitleColor(ui::Color::white());
        agree->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        agree->layer().cornerRadius = 2;
        // The flexible top margin keeps the button at the bottom when the height changes, while
        // the text view absorbs the difference.
        agree->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        agree->addTarget(owner.shared_from_this(), "agree", ui::ControlEventTouchUpInside);
        root->addSubview(agree);
        if (auto* screen = dynamic_cast<WithProtocolViewController*>(&owner)) {
            screen->textview = textview;
            screen->agreeButton = agree;
        }
        return root;
    });
}

void WithProtocolViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("用户协议");
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("同意", sharedSelf(), "showInfo"));
    if (textview) {
        textview->setBackgroundColor(ui::Color::clear());
        // Read once: assigning text after this point does not change what is displayed.
        textview->setText(text);
    }
}

void WithProtocolViewController::showInfo() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void WithProtocolViewController::agree() {
    // Checked first, so no form is created when there is no stack to push it on.
    auto navigation = navigationController();
    if (!navigation) return;
    if (auto form = ui::LayoutRegistry::createScreen("WithdrawCardAddViewController")) {
        navigation->pushViewController(form, true);
    }
}
