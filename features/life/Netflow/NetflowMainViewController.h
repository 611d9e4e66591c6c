#pragma once
// The entry of the mobile-data packages: the products, and the user's past purchases.
#include "app/VarnelViewController.h"

class NetflowMainViewController : public VarnelViewController {
public:
    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "NetflowMainViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void gotoNetflowProduct();
    void gotoNetflowRecord();
};
