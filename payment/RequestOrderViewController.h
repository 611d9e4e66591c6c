#pragma once
// The order payment screen as far as the other screens need it for now: it shows the current order and
// ends a payment with paySucceed, which tells the application delegate and the screen that started the
// payment, shows the result and clears the order once the user has read it.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/AlertView.h"

class RequestOrderViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    RequestOrderViewController() : VarnelViewController("RequestOrderViewController") {}
    const char* className() const override { return "RequestOrderViewController"; }

    // The class with "paySucceed:msg:".
    static void registerClass();

    void viewDidLoad() override;

    // The end of every payment: the application delegate's "orderPaySucceed:" with the flag, the result
    // alert, then the order's screen's "orderPaySucceed:" with the flag, each when it answers it.
    void paySucceed(bool success, const std::string& msg);

    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
};
