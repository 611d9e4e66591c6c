#pragma once
// The gold-points recharge, second step: the account's name and e-mail address, the amount, a
// confirmation, then the recharge order handed to payment (card only).
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "common/MoneyTextField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class GoldenPointsNextVC : public VarnelViewController, public ui::TextFieldDelegate, public ui::AlertViewDelegate {
public:
    GoldenPointsNextVC() : VarnelViewController("GoldenPointsNextVC") {}
    const char* className() const override { return "GoldenPointsNextVC"; }
    static void registerClass();
    // The recharge of fen (typed as amountText) to the points account.
    static road::OrderForm pointsOrder(const std::string& mobileNo, Money::Fen fen, const std::string& amountText,
                                       const std::string& account);

    void viewDidLoad() override;
    void textFeildIndent(ui::TextField& field) override;
    void nextBtnClick();
    void singleTap();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    std::string name1;
    std::string email1;
    std::shared_ptr<ui::Label> name, email;
    std::shared_ptr<MoneyTextField> money;
    std::shared_ptr<ui::ScrollView> scrollView;
};
