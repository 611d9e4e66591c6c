#pragma once
// The one payment order of the process: a selling screen fills its codes, amount and pay ways, registers
// it with the server ("RequestOrder"), and the payment screen and the reader adapters read it until it is
// cleared after the payment. Main thread only; the instance is made once, safely from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"

namespace ui {
class ViewController;
}

class ModelQmOrder : public fnd::Object, public net::HttpRequestDelegate {
public:
    using OrderRequest = std::function<void(bool success, const std::string& message)>;

    // What the phone says of an order amount it refuses.
    static constexpr const char* kAmountRefused = "订单金额有误";

    static std::shared_ptr<ModelQmOrder> shareModelOrder();
    // Empties the shared order (clearOrderElements).
    static void clearOrder();
    // Registers the shared order with the server. Nothing is sent and the completion is never called
    // when the business is switched off (the switch's alert is then on screen); a request without a reply
    // ends in the completion with the request client's failure text.
    static void requestOrder(OrderRequest completion);
    // An amount in fen as a text: decimal digits only, above zero and within an order's amount; nothing
    // for anything else (a sign, a point, an exponent, a suffix, a value that does not fit).
    static std::optional<int32_t> fenAmount(std::string_view text);

    // Empties every text, the amounts, the kind and the signature flag, and marks the order cleared.
    void clearOrderElements();

    // True from a clearing until orderId is next set.
    bool hasClear() const { return hasClear_; }
    const std::string& orderId() const { return orderId_; }
    // Setting the id, also to the empty text, ends the cleared state.
    void setOrderId(std::string orderId);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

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
    std::string orderRemark;
    std::string cardid;
    std::string cardnum;
    std::string c2corderid;
    std::string cardPayType;
    OrderRequest orderRequest;   // pending completion of requestOrder
    fnd::Dictionary payTypeDics;  // pay way code -> label shown for it
    std::shared_ptr<ui::ViewController> viewController;  // the web screen that started the payment
    std::string blesstype;
    std::string sendWord;

private:
    bool hasClear_ = false;
    std::string orderId_;
};
