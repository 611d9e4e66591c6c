#pragma once
// "即收款": the entry form of an instant collection, the amount and the payer's mobile number, checked in
// a fixed order with an alert for the first failure. A valid entry becomes an order collected by card on the
// reader, with the cardholder's signature, as the face-to-face payment's is.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "protocol/ModelQmOrder.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class ReceiptViewController : public VarnelViewController {
public:
    ReceiptViewController() : VarnelViewController("ReceiptViewController") {}
    const char* className() const override { return "ReceiptViewController"; }

    static void registerClass();
    // The first failed check of an amount text and a payer's number, nothing when both pass.
    static std::optional<std::string> entryProblem(const std::string& amount, const std::string& phone);
    // The amount of a valid entry in fen: its text without the leading "¥".
    static std::optional<int64_t> amountFen(const std::string& amount);
    // The order of an accepted collection into the account of `mobileNo` from the payer's number.
    static road::OrderForm collectionOrder(const std::string& mobileNo, int64_t fen, const std::string& payer);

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
