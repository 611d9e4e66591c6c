/*
 * Checks the one order object that the whole process shares. shareModelOrder() hands out that
 * object, so a pointer taken earlier sees what the static clearOrder() does to it. The first test
 * sets the fields by hand and clears them; the second replaces the content twice through fill()
 * with a Form and looks for leftovers. Both follow hasClear(), which turns true on a clearing or
 * on a Form without an order id, and false once an id is given.
 */
#include "protocol/ModelQmOrder.h"

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

using net::FakeTransport;

TEST(ModelQmOrder, OneOrderThatClearsToEmptyAndLeavesTheClearedStateWhenGivenAnId) {
    auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order, ModelQmOrder::shareModelOrder());
    // An untouched order does not count as cleared although it has no id yet, so this has to be
    // checked before any clearing.
    EXPECT_FALSE(order->hasClear());
    EXPECT_EQ(order->orderType, 0u);

    order->needHandsign = true;
    order->orderType = 1;
    order->realAmount = 5;
    order->orderAmount = 1234;
    // Each text is made non-empty first, because a check for "" after clearing would also pass for
    // a field that was never set. The same fourteen fields are read back below, so a field added
    // here belongs in that list too.
    for (std::string* text : {&order->feeCode, &order->merchantName, &order->merchantId, &order->productId,
                              &order->mobileNo, &order->transLogo, &order->orderDesc, &order->orderRemark,
                              &order->cardid, &order->cardnum, &order->c2corderid, &order->cardPayType,
                              &order->blesstype, &order->sendWord}) {
        *text = "x";
    }
    order->setOrderId("ID1");
    order->viewController = fnd::make<ui::ViewController>();
    order->payTypeDics = {{"0000000", "刷卡支付"}};
    EXPECT_FALSE(order->hasClear());

    for (int round = 0; round < 2; ++round) {  // a second clearing is harmless
        ModelQmOrder::clearOrder();
        EXPECT_TRUE(order->hasClear());
        EXPECT_FALSE(order->needHandsign);
        EXPECT_EQ(order->orderType, 0u);
        EXPECT_EQ(order->realAmount, 0);
        EXPECT_EQ(order->orderAmount, 0);
        EXPECT_EQ(order->orderId(), "");
        EXPECT_FALSE(order->viewController);
        for (const std::string* text : {&order->feeCode, &order->merchantName, &order->merchantId,
                                        &order->productId, &order->mobileNo, &order->transLogo, &order->orderDesc,
                                        &order->orderRemark, &order->cardid, &order->cardnum, &order->c2corderid,
                                        &order->cardPayType, &order->blesstype, &order->sendWord}) {
            EXPECT_EQ(*text, "");
        }
    }
    // The call itself ends the cleared state, not the text: orderId() read "" before it as well,
    // so hasClear() cannot be worked out from an empty id.
    order->setOrderId("");
    EXPECT_FALSE(order->hasClear());
}

}  // namespace

namespace {

// An order of every field, as a business hands it over.
ModelQmOrder::Form fullOrderForm() {
    ModelQmOrder::Form form;
    form.orderType = 1;
    form.merchantId = "0002000002";
    form.productId = "0000000002";
    form.merchantName = "商品支付";
    form.mobileNo = "13800138000";
    form.orderAmount = 5998;
    form.orderDesc = "13900139000";
    form.orderRemark = "商品支付";
    form.payTypeDics = {{"0000000", "刷卡支付"}};
    form.needHandsign = true;
    form.c2corderid = "MO000001";
    form.cardPayType = "01";
    form.cardPayFields = {{"cardPayType", "01"}, {"c2corderid", "MO000001"}};
    form.accountPayFields = {{"blesstype", "B"}};
    form.payNote = "注";
    // The two callbacks do nothing; they only have to be non-empty, so that the test can see them
    // arrive and later disappear.
    form.outcome = [](bool) {};
    form.afterApproval = [](const fnd::Dictionary&, ui::ViewController&) { return false; };
    // No orderId is set, which is why the order filled from this form still answers true to
    // hasClear().
    return form;
}

TEST(ModelQmOrderFill, AnOrderIsMadeWholeFromItsFormAndNothingOfTheLastOneStays) {
    auto order = ModelQmOrder::shareModelOrder();
    // The serial is compared with this starting value, so the test relies only on each fill()
    // adding one.
    const uint64_t before = order->serial();
    order->fill(fullOrderForm());
    EXPECT_EQ(order->serial(), before + 1);
    EXPECT_EQ(order->c2corderid, "MO000001");
    EXPECT_EQ(order->cardPayFields.size(), 2u);
    EXPECT_TRUE(order->outcome && order->afterApproval);
    EXPECT_TRUE(order->hasClear()) << "made, not registered: no id yet";

    // The next order names none of the mall's fields: none stays.
    ModelQmOrder::Form next;
    next.merchantId = "0002000002";
    next.orderAmount = 500;
    next.orderId = "T00000000001";
    // Fields the form leaves alone take the form's defaults instead of keeping the order's values:
    // orderAmount goes from 5998 to 500, but c2corderid goes from "MO000001" to "".
    order->fill(next);
    EXPECT_EQ(order->serial(), before + 2);
    EXPECT_EQ(order->orderAmount, 500);
    EXPECT_EQ(order->orderId(), "T00000000001");
    EXPECT_FALSE(order->hasClear()) << "a business's own order id";
    for (const std::string* text : {&order->c2corderid, &order->cardPayType, &order->merchantName, &order->payNote}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_TRUE(order->cardPayFields.empty() && order->accountPayFields.empty());
    EXPECT_FALSE(order->outcome || order->afterApproval || order->needHandsign);
}

}  // namespace
