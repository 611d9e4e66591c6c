/*
 * Moves a selling screen's form into the single shared ModelQmOrder, or refuses with one message.
 * The form is checked, converted field by field and handed over; paying then opens the order view.
 * Orders and enquiries share the same path, except that an enquiry skips the test for a chargeable
 * amount.
 */
#include "app/OrderForm.h"

#include "app/InAppPayURL.h"
#include "app/VarnelViewController.h"

namespace kit {

ModelQmOrder::Form orderFields(const OrderForm& form) {
    ModelQmOrder::Form fields;
    fields.orderType = form.orderType.value_or(0);
    fields.merchantId = form.merchantId;
    fields.productId = form.productId;
    // An outside order's name is the back end's, taken when the order is registered.
    fields.merchantName = form.outside ? std::string() : form.merchantName;
    fields.outside = form.outside;
    fields.mobileNo = form.mobileNo.value_or("");
    // An amount outside the 32-bit field becomes 0 instead of wrapping: 3,000,000,000 fen gives 0.
    // An order is refused before it gets here with such an amount; an enquiry is not.
    fields.orderAmount = fitsOrderAmount(form.amount) ? static_cast<int32_t>(form.amount) : 0;
    fields.orderDesc = form.orderDesc;
    fields.orderDescIsCardNo = form.orderDescIsCardNo;
    fields.orderRemark = form.orderRemark;
    for (const PayWay& way : form.payWays) fields.payTypeDics.set(way.code, fnd::Value(way.label));
    fields.needHandsign = form.needHandsign;
    fields.orderId = form.orderId;
    fields.transLogo = form.transLogo.value_or("");
    fields.feeCode = form.feeCode.value_or("");
    fields.blesstype = form.blesstype.value_or("");
    fields.sendWord = form.sendWord.value_or("");
    fields.cardPayType = form.cardPayType.value_or("");
    fields.c2corderid = form.c2corderid.value_or("");
    fields.cardid = form.cardid.value_or("");
    fields.cardnum = form.cardnum.value_or("");
    fields.cardPayFields = form.cardPayFields;
    fields.accountPayFields = form.accountPayFields;
    fields.viewController = form.viewController;
    fields.outcome = form.outcome;
    fields.afterApproval = form.afterApproval;
    return fields;
}

namespace {

// The first refusal wins, so the order of the tests matters: a busy order is found before the
// amount test, whose refusal clears the shared order and must not touch one in progress. The sink
// may be empty; the result still tells of the refusal.
bool fill(const OrderForm& form, bool charges, const MessageSink& sink) {
    auto order = ModelQmOrder::shareModelOrder();
    const char* refusal = nullptr;
    if (order->busy()) {
        refusal = ModelQmOrder::kOrderBusy;
    } else if (form.outside && !InAppPayURL::sellsOutside(form.merchantId)) {
        refusal = InAppPayURL::kMerchantRefused;
    } else if (charges && !chargeableAmount(form.amount)) {
        ModelQmOrder::clearOrder();
        refusal = kAmountRefused;
    } else if (!order->fill(orderFields(form))) {
        // The model can still refuse the fields itself, and this is reported as busy too.
        refusal = ModelQmOrder::kOrderBusy;
    }
    if (refusal && sink) sink(refusal);
    return !refusal;
}

}  // namespace

bool fillOrder(const OrderForm& form, const MessageSink& sink) { return fill(form, true, sink); }

bool fillEnquiry(const OrderForm& form, const MessageSink& sink) { return fill(form, false, sink); }

bool pay(VarnelViewController& screen, const OrderForm& form, const MessageSink& sink) {
    // The order view opens only on a filled order; after a refusal the screen stays where it is.
    if (!fillOrder(form, sink)) return false;
    screen.goOrderView();
    return true;
}

}  // namespace kit
