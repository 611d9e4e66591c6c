#pragma once
// The one payment order of the process: a selling screen fills it in one go (fill, from a Form that carries
// everything its business sends), has it registered with the server ("RequestOrder", sent by the application's
// request road), and the payment screen and the reader adapters read it until it is cleared after the payment.
// What may be made or charged of it, and when, is its gate's (app/road/OrderGate), not the record's.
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
        // That id is one the back end issued for this very order (a business's own request made it, as the fund
        // page's batch): the back end holds the order, as it holds one whose registration it answered.
        bool registered = false;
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
    static std::shared_ptr<ModelQmOrder> shareModelOrder();
    // Empties the shared order (clearOrderElements).
    static void clearOrder();
    // An amount in fen as a text: decimal digits only, above zero and within an order's amount; nothing
    // for anything else (a sign, a point, an exponent, a suffix, a value that does not fit).
    static std::optional<int32_t> fenAmount(std::string_view text);

    // Empties every text, the amounts, the kind and the signature flag, and marks the order cleared.
    void clearOrderElements();

    // The one way an order is made: empties the order, then sets every field of the form. Whether one may be
    // made now is the gate's to say (app/road/OrderGate).
    void fill(const Form& form);
    // Counts the orders made: a screen keeps it for the order it opened.
    uint64_t serial() const { return serial_; }
    // The order is still the one whose serial was kept: no other was made since, and it was not cleared.
    bool isCurrent(uint64_t serial) const { return !hasClear_ && serial_ == serial; }

    // True from a clearing until orderId is next set.
    bool hasClear() const { return hasClear_; }
    const std::string& orderId() const { return orderId_; }
    // Setting the id, also to the empty text, ends the cleared state.
    void setOrderId(std::string orderId);

    // Takes from the registration's approving reply what the back end says of the order: an outside
    // order's trade name becomes the name the back end gives its merchant ("merchantName"; none, the
    // empty text), whatever the outside named.
    void takeRegistration(const fnd::Dictionary& reply);
    // The back end answered the registration of the order now held (its id is the registration's): it holds it.
    bool registered() const { return registered_; }
    // Which registration answered in this process gave the order now held its id, counted from 1 in the order they
    // came (takeRegistration); 0 when none did (an id its business gave, or none yet).
    uint64_t registration() const { return registration_; }
    // How many registrations have been answered in this process.
    static uint64_t registrationsTaken();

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
    bool registered_ = false;
    uint64_t registration_ = 0;
    std::string orderId_;
    uint64_t serial_ = 0;
};
