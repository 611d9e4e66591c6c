#pragma once
// The purchase of one data package for a mobile number: the number, a confirmation, then the order.
#include <memory>
#include <optional>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "common/CustomTextField.h"
#include "common/Money.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

class NetflowOrderViewController : public VarnelViewController,
                                   public ui::TextFieldDelegate,
                                   public ui::AlertViewDelegate {
public:
    static constexpr const char* kMerchantId = "0003000015";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "NetflowOrderViewController"; }
    static void registerClass();
    // The data package with the id for the number, fen.
    static road::OrderForm packageOrder(const std::string& mobileNo, Money::Fen fen, const std::string& number,
                                        const std::string& packageId);

    void viewDidLoad() override;
    void resignKeyboard();
    void nextAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    // The package's price ("money", yuan) charged as the server states it and as the confirmation shows it;
    // nothing when it is no amount, holds a fraction of a fen or cannot be charged ("订单金额有误").
    std::optional<Money::Fen> packageFen() const;

    fnd::Value product;
    std::shared_ptr<CustomTextField> phone;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::ScrollView> scrollView;
};
