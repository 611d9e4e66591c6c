#pragma once
// A selling screen's hand-off to payment: it fills one OrderForm with its business code, amount and pay
// ways and calls pay(), which empties the shared order first (so nothing of an abandoned payment, such as
// a mall order number, rides on this one), sets the form's fields, and registers the order and opens the
// payment screen (goOrderView).
//
//   kit::OrderForm form;
//   form.merchantId = "0017000002";
//   form.merchantName = "水电煤缴费";
//   form.amount = amountField->money();
//   form.payWays = {kit::kCardWay, kit::kAccountWay};
//   form.blesstype = joined;  // an optional field only where the business sends it
//   kit::pay(*this, form);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/kit/Checks.h"
#include "features/kit/Money.h"

class VarnelViewController;
namespace ui {
class ViewController;
}

namespace kit {

// A pay way: its 7-character code and the label the payment screen shows.
struct PayWay {
    std::string code;
    std::string label;
};
inline const PayWay kCardWay{"0000000", "刷卡支付"};
inline const PayWay kAccountWay{"0000001", "账户支付"};

// The shown refusal of an amount the order cannot charge: nothing, less, or beyond its 32-bit field.
inline constexpr const char* kAmountRefused = Money::kNotChargeable;

struct OrderForm {
    std::string merchantId;                 // ten digits
    std::string productId = "0000000000";  // ten digits
    std::string merchantName;
    Fen amount = 0;  // orderAmount
    std::string orderDesc;
    std::string orderRemark;
    std::vector<PayWay> payWays;  // payTypeDics; a single way is chosen at once by the payment screen
    bool needHandsign = false;
    // Set only where the business sets them; the rest keep the cleared order's empty values.
    std::optional<std::string> mobileNo;
    std::optional<std::string> blesstype;
    std::optional<std::string> sendWord;
    std::optional<std::string> cardPayType;
    std::optional<std::string> c2corderid;
    std::optional<std::string> cardid;
    std::optional<std::string> cardnum;
    std::optional<uint32_t> orderType;
    // The screen told of the outcome (orderPaySucceed:) and returned to after the result alert.
    std::shared_ptr<ui::ViewController> viewController;
};

// Clears the shared order, fills it from the form and calls the screen's goOrderView. An amount that cannot
// be charged (chargeableAmount) is refused (kAmountRefused to the sink), the order is left cleared and
// nothing is sent; the answer is then false.
bool pay(VarnelViewController& screen, const OrderForm& form, const MessageSink& sink = shortMessage());

// Fills the shared order as pay() does, without registering it; false when the amount cannot be charged.
bool fillOrder(const OrderForm& form);

}  // namespace kit
