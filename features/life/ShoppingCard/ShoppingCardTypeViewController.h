#pragma once
// The chooser of a brand with two card kinds: the tapped kind's name becomes the stored card name, and the
// product list of that kind opens.
#include <memory>

#include "app/VarnelViewController.h"

class ShoppingCardTypeViewController : public VarnelViewController {
public:
    const char* className() const override { return "ShoppingCardTypeViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // The button's title without spaces is stored as the card name.
    void gotoCtripRenwoxing(const std::shared_ptr<fnd::Object>& sender);
};
