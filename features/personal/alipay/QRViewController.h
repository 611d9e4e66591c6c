#pragma once
// "支付宝二维码": the QR picture of a pre-created Alipay order for the buyer to scan. The refresh button asks
// the server for the order's state, which an alert shows and "查看交易状态" opens; "订单列表" opens the Alipay
// orders of the order. The picture is fetched once the screen shows, from an http or https address only and
// up to 1 MB; anything else leaves it empty.
#include <functional>
#include <memory>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class QRViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    static constexpr int kStateAlertTag = 100;

    QRViewController() : VarnelViewController("QRViewController") {}
    const char* className() const override { return "QRViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void leftAction();
    void initRefreshBtn();
    void refreshBtnClick();
    void checkOrderState();
    void orderList();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // The parsed pre-order reply, set by the opener.
    fnd::Value responseData;
    // The reply of this screen's last request.
    fnd::Value respData;
    // The order's charge, out while the QR is shown: once the screen goes, the back end is asked whether the
    // buyer paid it.
    std::shared_ptr<void> chargeOut;
    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::Button> listButton;

private:
    // Sends with the payment's time-out; the reply is kept in respData and a passed one goes on to `onPassed`.
    void post(road::Request request, std::function<void()> onPassed);
    void loadPicture();
    bool pictureAsked_ = false;
};
