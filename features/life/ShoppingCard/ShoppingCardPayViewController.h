#pragma once
// The purchase form of one card product: the count is checked against the product's bounds and stock,
// confirmed, and the order (business "0012000001") goes to the payment screen. A paid order ends on the
// card detail, which the payment screen opens.
#include <memory>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class ShoppingCardPayViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kBusiness = "0012000001";

    const char* className() const override { return "ShoppingCardPayViewController"; }
    static void registerClass();
    // The purchase of the card named cardName for fen, its joined "type#card#count" as blesstype, sent with
    // both payments; an approval with its purchase record opens the record.
    static road::OrderForm cardOrder(const std::string& mobileNo, const std::string& cardName, Money::Fen fen,
                                     const std::string& blesstype);
    // An approval's purchase record "trace#date#time" ("printInfo") opens its cards over the payment screen
    // in place of the result; false when the reply has none.
    static bool showPurchaseRecord(const fnd::Dictionary& reply, ui::ViewController& paymentScreen);

    void viewDidLoad() override;
    // The checks in order; the first refusal shows, else the confirmation.
    void nextAction();
    // A downward swipe on the screen: the keyboard goes away.
    void hideKeyboard();
    // "确定" fills the order and opens the payment screen; any other button only hides the keyboard.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    void pay();

    fnd::Value product;
    std::shared_ptr<ui::TextField> amounts;
    std::shared_ptr<ui::Button> nextBtn;
};
