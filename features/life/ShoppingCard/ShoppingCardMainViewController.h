#pragma once
// The entry of the shopping-card service for the brand the tile stored (user default "shoppingCardType"):
// buy cards, or read the purchases. Every screen of the service is titled with the stored card name.
#include <optional>
#include <string>

#include "app/VarnelViewController.h"

namespace shoppingcard {
// The card name the service works with: the tile's brand, or the kind chosen for a brand with two.
std::string storedCardName();
// The type code of the stored card name (VarnelViewController's table); nothing for a name without one.
std::optional<std::string> storedTypeCode(const VarnelViewController& screen);
// Pushes a screen made by class name on the screen's navigation controller.
void pushScreen(ui::ViewController& from, const std::string& className);
}  // namespace shoppingcard

class ShoppingCardMainViewController : public VarnelViewController {
public:
    const char* className() const override { return "ShoppingCardMainViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void gotoShoppingCardProduct();
    void gotoShoppingCardRecord();
};
