#pragma once
// "公共缴费": the entry of the utility bills, with the payment form (the button tagged 100) and the records.
#include "app/VarnelViewController.h"

class PublicPayMainViewController : public VarnelViewController {
public:
    static constexpr int kPayTag = 100;

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "PublicPayMainViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    using VarnelViewController::nextStep;
    // Both buttons: the one tagged 100 opens the payment form, any other the records.
    void nextStep(const std::shared_ptr<fnd::Object>& sender);
};
