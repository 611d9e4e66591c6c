#pragma once
// "条码支付" / "声波支付": the buyer's payment code is read with the scan screen (both ways scan; the field
// takes no typing) and sent to the server, which charges the buyer the order's real amount. The payment's
// alert returns to the first screen of the stack. The charge runs the charge's course (road::Charge); while
// the order's outcome is unknown, "下一步" asks the back end again instead of charging.
#include <cstdint>
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/Request.h"
#include "common/CustomTextField.h"
#include "payment/ZbarScanViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class SonicWaveNFCVC : public VarnelViewController,
                       public ZbarViewDelegate,
                       public ui::TextFieldDelegate,
                       public ui::AlertViewDelegate {
public:
    static constexpr int kPaidAlertTag = 100;

    SonicWaveNFCVC() : VarnelViewController("SonicWaveNFCVC") {}
    const char* className() const override { return "SonicWaveNFCVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void initNavigationBarButton();
    void initNib();
    void rightAction();
    void leftAction();
    void barCodeAction();
    void clearAmtDateLabel();
    void zbarcodeReaded(const std::string& text) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void checkOrderState();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    // A charge of the current order (by this way or another) went without its answer and the back end has not
    // said yet whether the order is paid.
    static bool outcomeUnknown();

    // 0 the buyer's bar code, 1 sound wave; set by the opener.
    int32_t payType = 0;
    std::shared_ptr<CustomTextField> accountTextField;
    std::shared_ptr<ui::Button> btnBarCode, btnStartReceive, btnStopReceive;
    std::shared_ptr<ui::Label> statusText;

private:
    // Sends the request (no business switch stops it) with the payment's time-out, unless one of its name is
    // out or the charge was approved already.
    bool post(road::Request request, road::OnReply onReply, road::OnFailure onFailure = {});
    void charge();
    // What this screen adds to the charge's course.
    road::Charge::Ends ends();
    // The order is paid: no charge goes out from this screen again, and the alert returns to the start.
    void paid(const std::string& message);
};
