#pragma once
// QQ coins for a QQ account: the number twice and the count of coins (one yuan each), then the order.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/NumberTextField.h"
#include "platform/ui/Button.h"

class QQCoinViewController : public VarnelViewController {
public:
    static constexpr const char* kMerchantId = "0003000001";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "QQCoinViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // A touch on the screen's empty space ends the editing (the keyboard goes away).
    void touchesBegan() override;
    void doAction();

    std::shared_ptr<NumberTextField> QQTextField, QQ2TextField, qBNumTextField;
    std::shared_ptr<ui::Button> nextBtn;
};
