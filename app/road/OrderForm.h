#pragma once
// A selling screen's hand-off to payment: it fills one OrderForm with everything its business sends (codes,
// amount, pay ways, its own fields of the card and account payments, what follows an approval, who hears
// the outcome) and calls pay(), which makes the shared order from the form alone (so nothing of an
// abandoned payment, such as a mall order number, rides on this one), and registers it and opens the
// payment screen (goOrderView). While another order is being registered or paid the form is refused, and
// while a payment's outcome is unknown it waits for the back end's word (the shared order's one gate).
//
//   road::OrderForm form;
//   form.merchantId = "0017000002";
//   form.merchantName = "水电煤缴费";
//   form.amount = amountField->money();
//   form.payWays = {road::kCardWay, road::kAccountWay};
//   form.blesstype = joined;
//   form.cardPayFields = {{"blesstype", joined}};      // sent with "DravikCardPay"
//   form.accountPayFields = {{"blesstype", joined}};   // sent with "DravikAcctPay"
//   road::pay(*this, form);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/road/Checks.h"
#include "app/road/OrderGate.h"
#include "common/Money.h"
#include "platform/foundation/Value.h"
#include "protocol/ModelQmOrder.h"

namespace ui {
class ViewController;
}

namespace road {

class Screen;

// A pay way: its 7-character code and the label the payment screen shows.
struct PayWay {
    std::string code;
    std::string label;
};
inline const PayWay kCardWay{"0000000", "刷卡支付"};
inline const PayWay kAccountWay{"0000001", "账户支付"};

// Every member has an initialiser, so a form made by named fields ({.merchantId = ..., .amount = ...}) leaves
// the others at their defaults.
struct OrderForm {
    std::string merchantId{};              // ten digits
    std::string productId = "0000000000";  // ten digits
    std::string merchantName{};
    Money::Fen amount = 0;  // orderAmount
    std::string orderDesc{};
    bool orderDescIsCardNo = false;  // the description is a full card number: it travels encrypted
    std::string orderRemark{};
    std::vector<PayWay> payWays{};  // payTypeDics; a single way is chosen at once by the payment screen
    bool needHandsign = false;
    // Set only where the business sets them; the rest keep the cleared order's empty values.
    std::optional<std::string> mobileNo{};
    std::optional<std::string> blesstype{};
    std::optional<std::string> sendWord{};
    std::optional<std::string> cardPayType{};
    std::optional<std::string> c2corderid{};
    std::optional<std::string> cardid{};
    std::optional<std::string> cardnum{};
    std::optional<uint32_t> orderType{};
    // The order id where the business registers its own order (the registration's id replaces it).
    std::optional<std::string> orderId{};
    // The trace number of a card read the business makes itself (the balance enquiry).
    std::optional<std::string> transLogo{};
    // The fee code another application's pay URL hands in.
    std::optional<std::string> feeCode{};
    // An order from outside the application (a pay URL, an order number typed or scanned, a page's pay
    // plug-in): its merchant must be one the outside list names, and its trade name is the one the back end
    // gives when it registers the order, never the outside's word (merchantName is not read).
    bool outside = false;
    // The business's own fields of "DravikCardPay" and of "DravikAcctPay", in the order they are sent; a
    // field whose value is empty is left out.
    fnd::Dictionary cardPayFields{};
    fnd::Dictionary accountPayFields{};
    // A note the payment screen shows under the order.
    std::string payNote{};
    // The screen returned to after the result alert.
    std::shared_ptr<ui::ViewController> viewController{};
    // Told the end of the payment (true when approved).
    ModelQmOrder::Outcome outcome{};
    // Runs on an approval before the end step; true when the business takes the end over.
    ModelQmOrder::AfterApproval afterApproval{};
};

// The setting that lists the merchants an order from outside the application (a pay URL, an order number
// typed or scanned, a page's pay plug-in) may name: the businesses that sell through them. The businesses
// with pages of their own are not among them: their pages fix their merchant.
inline constexpr const char* kOutsideMerchantsSetting = "app.outsideOrderMerchants";
// What the phone says of an outside order naming any other merchant.
inline constexpr const char* kMerchantRefused = "该商户的订单不能在此支付";
// Whether the setting lists the merchant; a setting missing or not a JSON list of texts lists none.
bool sellsOutside(const std::string& merchantId);

// What the phone says of a new order while an unpaid order is open on its screen with nothing of it out (a read
// that failed, a payment that ended unpaid), and the choice it offers: keep that order, or drop it for the new one.
inline constexpr const char* kOpenOrder = "当前有未支付的订单，是否放弃该订单并支付新订单？";
inline constexpr const char* kKeepOpenOrder = "保留原订单";
inline constexpr const char* kDropOpenOrder = "放弃原订单";

// What the form refuses: any new order while one is being registered or paid (OrderGate::kOrderBusy); an
// outside order whose merchant the outside list does not name (kMerchantRefused; the order in hand
// untouched); or an amount that cannot be charged (Money::chargeable: not above 0, or beyond the order's
// 32-bit field; ModelQmOrder::kAmountRefused, the order is left cleared). While a payment of the session's
// user has no known outcome (or a kept record of one cannot be read), the order waits, the order in hand untouched, while the back end is asked the
// state of that payment's order: once it is settled and the person told what became of it, the order is made
// again (the `goOn` given, if any); when the back end's word does not come, the sink hears
// OrderGate::kOutcomeUnknown.
//
// Makes the shared order from the form and calls the screen's goOrderView: true then, and also while the
// order waits, when it is made again from the same screen (if the screen is still there); a form refused then
// or after its wait ends, for the form's outcome, as not paid. On a refusal the sink hears it, nothing is
// sent, and the answer is false.
bool pay(Screen& screen, const OrderForm& form, const MessageSink& sink = shortMessage());

// Makes the shared order as pay() does, without registering it; false (the sink told) on a refusal, and false
// while the order waits (`goOn`, when given, runs once it may be made). An order from outside (a pay URL) that
// comes while an unpaid order is only open on its screen (OrderGate::heldOnly) is offered in its place
// (kOpenOrder), given a `goOn`: while the question is up a read of the open order that has sent all it needs is held
// (OrderGate::askDrop); kept, that read goes on and nothing more happens; dropped, the open order's screen closes
// (whoever waits for that order hears it unpaid, its read ends with its card) and `goOn` runs. Should a charge of it
// be out all the same, `goOn` runs with the person's choice kept, and the new order waits for that charge's end (and
// for the back end's word, when it leaves the outcome unknown) and is made then. An order whose payment ended on its screen (paid, or its
// verdict told) gives any new order its place: that screen closes.
bool fillOrder(const OrderForm& form, const MessageSink& sink = {}, OrderGate::GoOn goOn = {});

// The same for a request that charges nothing (a balance enquiry): its amount is not read, and only an order
// being registered or paid, or a payment with no known outcome, refuses it (it is not made again).
bool fillEnquiry(const OrderForm& form, const MessageSink& sink = {});

// The order's fields as the form gives them.
ModelQmOrder::Form orderFields(const OrderForm& form);

// Registers the shared order with the server ("RequestOrder") by the screen's request road. False, with
// nothing sent and no completion ever, while the order is busy or when the business is switched off (its
// alert is then on screen). The completion hears the outcome: the order registered, or why not (the back
// end's refusal; an unreadable reply; no reply; ModelQmOrder::kAmountRefused when the amount to pay is not
// exactly the amount the person was shown).
bool registerOrder(Screen& screen, ModelQmOrder::OrderRequest completion);

// The registration's reply names an amount to pay (its "orderAmt", its "realAmt", and any other amount it
// names) that is not exactly `shown` fen, or none at all.
bool amountsDiffer(const fnd::Dictionary& reply, int32_t shown);

}  // namespace road
