/*
 * Copies a form into the one shared order and, when the amount can be charged, moves the screen on
 * to the order view. The order is cleared before the amount is tested, so a refused form cannot
 * leave an earlier order behind.
 */
#include "features/kit/OrderForm.h"

#include "app/VarnelViewController.h"
#include "protocol/ModelQmOrder.h"

namespace kit {

bool fillOrder(const OrderForm& form) {
    ModelQmOrder::clearOrder();
    if (!chargeableAmount(form.amount)) return false;
    auto order = ModelQmOrder::shareModelOrder();
    order->merchantId = form.merchantId;
    order->productId = form.productId;
    order->merchantName = form.merchantName;
    // The narrowing is sound only because chargeableAmount has already refused values beyond 32
    // bits.
    order->orderAmount = static_cast<int32_t>(form.amount);
    order->orderDesc = form.orderDesc;
    order->orderRemark = form.orderRemark;
    fnd::Dictionary ways;
    for (const PayWay& way : form.payWays) ways.set(way.code, fnd::Value(way.label));
    order->payTypeDics = std::move(ways);
    order->needHandsign = form.needHandsign;
    // An unset optional leaves what clearOrder put there; one set to an empty string is still
    // written.
    if (form.mobileNo) order->mobileNo = *form.mobileNo;
    if (form.blesstype) order->blesstype = *form.blesstype;
    if (form.sendWord) order->sendWord = *form.sendWord;
    if (form.cardPayType) order->cardPayType = *form.cardPayType;
    if (form.c2corderid) order->c2corderid = *form.c2corderid;
    if (form.cardid) order->cardid = *form.cardid;
    if (form.cardnum) order->cardnum = *form.cardnum;
    if (form.orderType) order->orderType = *form.orderType;
    order->viewController = form.viewController;
    return true;
}

bool pay(VarnelViewController& screen, const OrderForm& form, const MessageSink& sink) {
    if (!fillOrder(form)) {
        // With an empty sink, the false result is the only sign of refusal.
        if (sink) sink(kAmountRefused);
        return false;
    }
    screen.goOrderView();
    return true;
}

}  // namespace kit
