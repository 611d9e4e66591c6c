#pragma once
// The one payment order of the process: a selling screen fills it in one go (fill, from a Form that carries
// everything its business sends), has it registered with the server ("RequestOrder", sent by the application's
// request road), and the payment screen and the reader adapters read it until it is cleared after the payment.
// While it is being registered, while an order screen holds it for payment, while a charge of it is out (by
// whatever way it is paid), or while a payment of it went out and its outcome is not known, no other order
// replaces it, no second registration is sent and no second charge goes out. A payment whose outcome is not
// known is kept in the preferences with the user who paid it ("UnsettledOrders": the order's id, amount,
// merchant and product codes and merchant name, and that user's mobile number; nothing of a card) until the
// back end settles it, across a restart; it holds that user's new orders only, also after another login. A
// charge is kept so while it is out, and one a run left out is an unknown outcome to the next run.
// Main thread only; the instance is made once, safely from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {
class ViewController;
}

class ModelQmOrder : public fnd::Object {
public:
    using OrderRequest = std::function<void(bool success, const std::string& message)>;
    // Told the end of the payment: true when it was approved.
    using Outcome = std::function<void(bool success)>;
    // Runs on an approval before the payment screen's end step, with the approving reply and the payment
    // screen; true when the business has taken the end over (it opened a screen of its own).
    using AfterApproval = std::function<bool(const fnd::Dictionary& reply, ui::ViewController& paymentScreen)>;

    // Everything a business sends with its order; fill takes it whole. Texts left empty stay empty.
    struct Form {
        uint32_t orderType = 0;
        std::string merchantId;
        std::string productId;
        std::string merchantName;
        std::string mobileNo;
        int32_t orderAmount = 0;
        std::string orderDesc;
        // The description is a full card number (the card paid to or collected into): it travels encrypted.
        bool orderDescIsCardNo = false;
        std::string orderRemark;
        fnd::Dictionary payTypeDics;
        bool needHandsign = false;
        // The order came from outside the application: its trade name is the back end's.
        bool outside = false;
        // The id of an order the business registered itself; the registration's id replaces it.
        std::optional<std::string> orderId;
        // The trace number of a reader read the business makes itself (the balance enquiry).
        std::string transLogo;
        std::string feeCode;
        std::string blesstype;
        std::string sendWord;
        std::string cardPayType;
        std::string c2corderid;
        std::string cardid;
        std::string cardnum;
        // The business's own fields of "DravikCardPay" and "DravikAcctPay", in the order they go; a field
        // whose value is empty is left out.
        fnd::Dictionary cardPayFields;
        fnd::Dictionary accountPayFields;
        // A note the payment screen shows under the order.
        std::string payNote;
        // The screen returned to after the result.
        std::shared_ptr<ui::ViewController> viewController;
        Outcome outcome;
        AfterApproval afterApproval;
    };

    // What the phone says of an order amount it refuses.
    static constexpr const char* kAmountRefused = "订单金额有误";
    // What it says of a new order while one is being registered or paid.
    static constexpr const char* kOrderBusy = "当前有订单正在支付";
    // What it says of a new order while a payment of the current one has no known outcome.
    static constexpr const char* kOutcomeUnknown = "上一笔订单支付结果未知，请先查询";
    // What the person is told of an earlier order whose outcome the back end settled once its screen is gone.
    static constexpr const char* kEarlierPaid = "上一笔订单已支付";
    static constexpr const char* kEarlierNotPaid = "上一笔订单未支付";
    // Asks the back end for the state of the order whose payment has no known outcome.
    using AskOutcome = std::function<void()>;
    // A new order that waits for the back end's word on an unknown outcome: made again once it is settled,
    // or told why not.
    using GoOn = std::function<void()>;
    using Refused = std::function<void(const char* why)>;

    // An order whose payment went out and came to no verdict, as it is kept until the back end settles it.
    struct Unsettled {
        std::string orderId;
        int32_t orderAmount = 0;  // fen
        std::string merchantId;
        std::string productId;
        std::string merchantName;
        std::string mobileNo;  // the user who paid it

        bool operator==(const Unsettled&) const = default;
    };

    static std::shared_ptr<ModelQmOrder> shareModelOrder();
    // Empties the shared order (clearOrderElements).
    static void clearOrder();
    // An amount in fen as a text: decimal digits only, above zero and within an order's amount; nothing
    // for anything else (a sign, a point, an exponent, a suffix, a value that does not fit).
    static std::optional<int32_t> fenAmount(std::string_view text);

    // Empties every text, the amounts, the kind and the signature flag, and marks the order cleared.
    void clearOrderElements();

    // The one way an order is made: empties the order, then sets every field of the form. False, and the
    // order in hand untouched, while it is busy (admit says why).
    bool fill(const Form& form);
    // The one gate every new order passes: nothing when one may be made now; otherwise what the person is
    // told. While a payment's outcome is unknown the back end is asked for the order's state first.
    const char* admit();
    // Why a new order is refused now, without asking anything: kOutcomeUnknown, kOrderBusy, or nothing.
    const char* refusal() const;
    // The order is being registered, an order screen holds it (and it was not cleared since), a charge of it
    // is out, or a payment of the session's user has no known outcome.
    bool busy() const;
    // A registration of the current order is out while the token lives.
    std::shared_ptr<void> registering();
    // A payment of the current order went out and nothing says whether it was charged: until the back end
    // has told (outcomeSettled), the order stays as it is and no other order is made; `ask` asks again. The
    // order is kept for the session's user in the preferences.
    void outcomeUnknown(AskOutcome ask);
    // The same for a kept order (one of an earlier run, or of a user who logged in again): `ask` asks for it
    // whatever the current order is.
    void outcomeUnknown(const Unsettled& order, AskOutcome ask);
    // The back end told the state of the order (by default, whichever the session's user has unsettled): it
    // is no longer kept and holds nothing.
    void outcomeSettled(const std::string& orderId = {});
    // The session's user has a payment whose outcome is not known.
    bool hasUnknownOutcome() const { return unsettled().has_value(); }
    // That payment's order, as kept.
    std::optional<Unsettled> unsettled() const;
    // A live way of asking for that order is set (the screen that paid it, or one set for a kept order).
    bool asksFor(const Unsettled& order) const;
    // Asks the back end for the state of the session user's unsettled order; false when nothing is unknown
    // or nothing can ask.
    bool askOutcome();
    // A new order tried while the session's user has a payment with no known outcome waits for the back
    // end's word, which is asked: once the outcome is settled and the person has been told what became of
    // that payment (goOnWaiting), `goOn` runs; when the word does not come (outcomeStillUnknown), `refused`
    // hears kOutcomeUnknown. One order waits at a time: a later one takes the place of an earlier, which
    // hears nothing. False, and nothing kept, when nothing is unknown or nothing can ask.
    bool awaitOutcome(GoOn goOn, Refused refused);
    // The settled outcome has been told: the waiting order, if any, goes on.
    void goOnWaiting();
    // The back end's word did not come: the waiting order, if any, is refused, told so unless `tell` is false
    // (the person has just been told otherwise).
    void outcomeStillUnknown(bool tell = true);
    // A charge of the current order (a payment request, the Alipay pre-order, a partner's payment page shown)
    // is out while the token lives. It is kept in the preferences meanwhile, so that a run that ends before
    // the charge has ended leaves its outcome unknown to the next one.
    std::shared_ptr<void> charging();
    bool chargeOut() const { return !charge_.expired(); }
    // Why no charge may go out now: kOutcomeUnknown while the session's user has a payment with no known
    // outcome, kOrderBusy while another charge is out; nothing otherwise.
    const char* chargeRefusal() const;
    // An order screen holds the current order while it is up: the hold ends when the token goes.
    std::shared_ptr<void> hold();
    // An order screen holds the current order, and it was not cleared since.
    bool held() const { return !holder_.expired() && heldSerial_ == serial_ && !hasClear_; }
    // Counts the orders made: a screen knows by it whether the current order is still the one it opened.
    uint64_t serial() const { return serial_; }

    // True from a clearing until orderId is next set.
    bool hasClear() const { return hasClear_; }
    const std::string& orderId() const { return orderId_; }
    // Setting the id, also to the empty text, ends the cleared state.
    void setOrderId(std::string orderId);

    // Takes from the registration's approving reply what the back end says of the order: an outside
    // order's trade name becomes the name the back end gives its merchant ("merchantName"; none, the
    // empty text), whatever the outside named.
    void takeRegistration(const fnd::Dictionary& reply);

    bool needHandsign = false;  // the payment takes the cardholder's signature
    uint32_t orderType = 0;     // 1 ordinary order, 2 card balance enquiry, 0 none
    int32_t realAmount = 0;     // fen to charge
    int32_t orderAmount = 0;    // fen of the order
    std::string feeCode;
    std::string merchantName;
    std::string merchantId;  // ten digits
    std::string productId;   // ten digits
    std::string mobileNo;    // the number the order is made for
    std::string transLogo;   // terminal trace number of this payment
    std::string orderDesc;
    bool orderDescIsCardNo = false;  // the description is a full card number, sent encrypted
    std::string orderRemark;
    std::string cardid;
    std::string cardnum;
    std::string c2corderid;
    std::string cardPayType;
    OrderRequest orderRequest;   // pending completion of the order's registration
    fnd::Dictionary payTypeDics;  // pay way code -> label shown for it
    std::shared_ptr<ui::ViewController> viewController;  // the web screen that started the payment
    std::string blesstype;
    std::string sendWord;
    fnd::Dictionary cardPayFields;     // the business's own fields of "DravikCardPay"
    fnd::Dictionary accountPayFields;  // the business's own fields of "DravikAcctPay"
    std::string payNote;               // shown under the order on the payment screen
    bool outside = false;  // from outside the application: the registration gives its trade name
    Outcome outcome;
    AfterApproval afterApproval;

private:
    bool hasClear_ = false;
    std::string orderId_;
    uint64_t serial_ = 0;
    std::weak_ptr<void> holder_;
    uint64_t heldSerial_ = 0;
    std::weak_ptr<void> registration_;
    std::weak_ptr<void> charge_;
    std::string chargedOrderId_;  // the order of the charge out
    // How the unsettled order is asked for, the order it asks for and the order it was set on.
    AskOutcome askOutcome_;
    std::optional<Unsettled> askedFor_;
    uint64_t askedSerial_ = 0;
    GoOn waitingGoOn_;
    Refused waitingRefused_;
};
