/*
 * Shows one button for each of two card kinds and remembers the tapped one by its title. The tap
 * arrives by method name through the registry, stores the title without spaces and then opens the
 * product screen, which takes its title and type code from the stored choice.
 */
#include "features/life/ShoppingCard/ShoppingCardTypeViewController.h"

#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"

void ShoppingCardTypeViewController::registerClass() {
    // The name registered here must match the one given to addTarget in viewDidLoad, or a tap
    // finds no method.
    fnd::Registry::define<ShoppingCardTypeViewController>("ShoppingCardTypeViewController")
        .method("gotoCtripRenwoxing:", [](ShoppingCardTypeViewController& self, const fnd::Arguments& a) {
            self.gotoCtripRenwoxing(a.at(0).handle());
        });
}

void ShoppingCardTypeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    const double width = view()->bounds().size.width;
    double y = 40;
    // These titles are also the data that gets stored, so changing a caption changes the stored
    // card name. The buttons sit at y 40 and 100.
    for (const char* kind : {"携程礼品卡任我行", "携程礼品卡任我游"}) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y, width - 40, 44));
        button->setTitle(std::string(kind));
        button->addTarget(sharedSelf(), "gotoCtripRenwoxing:", ui::ControlEventTouchUpInside);
        view()->addSubview(button);
        y += 60;
    }
}

void ShoppingCardTypeViewController::gotoCtripRenwoxing(const std::shared_ptr<fnd::Object>& sender) {
    auto button = std::dynamic_pointer_cast<ui::Button>(sender);
    // A sender that is null or no button stores nothing and opens nothing.
    if (!button) return;
    std::string name;
    for (char c : button->currentTitle()) {
        if (c != ' ') name.push_back(c);
    }
    // Stored before the push, because the next screen reads the card name while it loads.
    fnd::UserDefaults::standard().setObject(fnd::Value(name), "shoppingCardType");
    shoppingcard::pushScreen(*this, "ShoppingCardViewController");
}
