#pragma once
// "订单支付": pays an order the server already holds. The order number goes to the server with
// "EnquiryOrder", whose reply becomes the current order (account or card, no signature) when the back end
// says the order is unpaid, and is refused, saying why, in any other state; or a code is
// scanned: an order-pay address or a "partner#order#fen" text becomes a pay URL that the application opens
// on itself, any other text the order number. Either way the order is an outside order: only a merchant on
// the outside list is paid, under the trade name the back end gives.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/VarnelViewController.h"
#include "payment/LongNumberField.h"
#include "payment/ZbarScanViewController.h"
#include "platform/ui/Button.h"

class NumberPayViewController : public VarnelViewController, public ZbarViewDelegate {
public:
    static constexpr const char* kOrderPayHostSetting = "payment.orderPayHost";

    NumberPayViewController() : VarnelViewController("NumberPayViewController") {}
    const char* className() const override { return "NumberPayViewController"; }

    static void registerClass();

    // The pay URL a scanned text stands for on the scheme and the order-pay host, nothing when the text is
    // an order number. The three pieces of "partner#order#fen" are percent-encoded into the query, so that
    // a code cannot add keys of its own.
    static std::optional<std::string> payURLForScannedText(std::string_view text, std::string_view scheme,
                                                           std::string_view host, std::string_view mobileNo);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void scanBtnClick();
    void zbarcodeReaded(const std::string& text) override;
    void nextBtnClick();
    // Makes the order of an "EnquiryOrder" reply that passed its checks and says the order is unpaid, and
    // hands it to payment.
    void handleEnquiryOrder(const fnd::Value& reply);
    // Whether a text holds a full card number: 13 or more digits in a run, single spaces or dashes between.
    static bool holdsCardNumber(std::string_view text);

    std::shared_ptr<LongNumberField> numberTxt;
    std::shared_ptr<ui::Button> nextBtn;
};
