/*
 * Shows the two entry buttons of the card service and holds the helpers its other screens share.
 * The card name in the user defaults drives it: it becomes the title, selects the help entry and
 * later decides which buying screen opens. Each button runs a method registered by name, which
 * pushes the next screen by its class name.
 */
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

namespace shoppingcard {

std::string storedCardName() { return fnd::UserDefaults::standard().objectForKey("shoppingCardType").stringValue(); }

// Looks the stored name up in the screen's own table. A missing entry, one that is not text and an
// empty one all give nullopt, so callers have a single case to handle.
std::optional<std::string> storedTypeCode(const VarnelViewController& screen) {
    const fnd::Value& code = screen.shoppingCardType()[storedCardName()];
    if (!code.isText() || code.stringValue().empty()) return std::nullopt;
    return code.stringValue();
}

// When no screen can be made for the name, or the calling screen is in no navigation controller,
// nothing is pushed and no message appears.
void pushScreen(ui::ViewController& from, const std::string& className) {
    auto screen = ui::LayoutRegistry::createScreen(className);
    auto navigation = from.navigationController();
    if (screen && navigation) navigation->pushViewController(screen, true);
}

}  // namespace shoppingcard

void ShoppingCardMainViewController::registerClass() {
    fnd::Registry::define<ShoppingCardMainViewController>("ShoppingCardMainViewController")
        .method("gotoShoppingCardProduct",
                [](ShoppingCardMainViewController& self, const fnd::Arguments&) { self.gotoShoppingCardProduct(); })
        .method("gotoShoppingCardRecord",
                [](ShoppingCardMainViewController& self, const fnd::Arguments&) { self.gotoShoppingCardRecord(); });
}

void ShoppingCardMainViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    const std::string name = shoppingcard::storedCardName();
    setTitle(name);
    const fnd::Value& help = shoppingCardHelpID()[name];
    // A card name without a text entry in the help table gets no help set up.
    if (help.isText()) initHelp(help.stringValue());
    const double width = view()->bounds().size.width;
    auto buy = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 40, width - 40, 44));
    buy->setTitle("购买购物卡");
    buy->addTarget(sharedSelf(), "gotoShoppingCardProduct", ui::ControlEventTouchUpInside);
    auto records = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 100, width - 40, 44));
    records->setTitle("购买记录");
    records->addTarget(sharedSelf(), "gotoShoppingCardRecord", ui::ControlEventTouchUpInside);
    view()->addSubview(buy);
    view()->addSubview(records);
}

void ShoppingCardMainViewController::gotoShoppingCardProduct() {
    // The test reads the title that viewDidLoad took from the stored name. The one name compared
    // here goes to the type screen first, all others straight to the card screen.
    shoppingcard::pushScreen(*this,
                             title() == "携程礼品卡" ? "ShoppingCardTypeViewController" : "ShoppingCardViewController");
}

void ShoppingCardMainViewController::gotoShoppingCardRecord() {
    shoppingcard::pushScreen(*this, "ShoppingCardRecordViewController");
}
