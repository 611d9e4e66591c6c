#pragma once
// "支付宝支付": the Alipay way of paying the current order, opened by the order payment screen. It shows the
// order's number and amount and lets the user pick one of three ways from a list: the QR code (the server
// pre-creates an Alipay order whose QR picture the buyer scans) or the buyer's payment code read by the scan
// screen (bar code, or sound wave, which reads it the same way). The order is only read. The pre-order is
// a charge of the order's one gate (road::OrderGate) as every way of paying is: it is not sent while another
// charge of the order is out or a payment's outcome is unknown, and no other charge goes while it is out; a
// pre-order left without its verdict is asked about ("EnquiryOrder") before anything else goes.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/CustomPickerView.h"
#include "common/PickerShadowView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class AplipayViewController : public VarnelViewController,
                              public CustomPickerViewDelegate,
                              public ui::TextFieldDelegate {
public:
    static constexpr const char* kQRWay = "二维码支付";
    static constexpr const char* kBarCodeWay = "条码支付";
    static constexpr const char* kSonicWaveWay = "声波支付";

    AplipayViewController() : VarnelViewController("AplipayViewController") {}
    const char* className() const override { return "AplipayViewController"; }
    // The class with its actions, and its layout.
    static void registerClass();

    void viewDidLoad() override;
    void leftAction();
    void rightAction();
    void showPickerView();
    void toQR();
    void toSonicWaveNFC(int payType);
    void handeleQR(const fnd::Value& reply);
    // The QR screen of the pre-order, holding the order's charge out while it is shown.
    void handeleQR(const fnd::Value& reply, std::shared_ptr<void> chargeOut);

    void textFieldDidBeginEditing(ui::TextField& field) override;

    fnd::Array customPickerSourceArray(CustomPickerView& picker) override;
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;
    std::string customPickerViewTitle(CustomPickerView&) override { return "支付宝支付方式"; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }

    std::shared_ptr<ui::Label> orderIdLbl;
    std::shared_ptr<ui::Label> realAmtLbl;
    std::shared_ptr<ui::TextField> txtFieldPayType;
    std::shared_ptr<PickerShadowView> pickerShadowView;
};
