#pragma once
// "即收款": the entry form of an instant collection, the amount and the payer's mobile number, checked in
// a fixed order with an alert for the first failure. A valid entry has no further step: no order exists for
// this business.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class ReceiptViewController : public VarnelViewController {
public:
    ReceiptViewController() : VarnelViewController("ReceiptViewController") {}
    const char* className() const override { return "ReceiptViewController"; }

    static void registerClass();
    // The first failed check of an amount text and a payer's number, nothing when both pass.
    static std::optional<std::string> entryProblem(const std::string& amount, const std::string& phone);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void nextBtnClick() { nextStep(); }
    void nextStep() override;

    std::shared_ptr<ui::TextField> moneyTxt;
    std::shared_ptr<ui::TextField> phoneTxt;
    std::shared_ptr<ui::TextField> memoTxt;
    std::shared_ptr<ui::Button> submitBtn;
    std::shared_ptr<ui::View> bgview;
};
