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
    EXPECT_FALSE(order->hasClear());
    EXPECT_EQ(order->orderType, 0u);

    order->needHandsign = true;
    order->orderType = 1;
    order->realAmount = 5;
    order->orderAmount = 1234;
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
    form.outcome = [](bool) {};
    form.afterApproval = [](const fnd::Dictionary&, ui::ViewController&) { return false; };
    return form;
}

TEST(ModelQmOrderFill, AnOrderIsMadeWholeFromItsFormAndNothingOfTheLastOneStays) {
    auto order = ModelQmOrder::shareModelOrder();
    const uint64_t before = order->serial();
    ASSERT_TRUE(order->fill(fullOrderForm()));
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
    ASSERT_TRUE(order->fill(next));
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

TEST(ModelQmOrderFill, AnOrderHeldByItsScreenIsNotReplacedUntilTheScreenLetsGoOrItIsCleared) {
    auto order = ModelQmOrder::shareModelOrder();
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q1");  // registered
    auto hold = order->hold();
    EXPECT_TRUE(order->busy());
    ModelQmOrder::Form other;
    other.merchantId = "0004000005";
    other.orderAmount = 88800;
    EXPECT_FALSE(order->fill(other));
    EXPECT_EQ(order->orderAmount, 5998);
    EXPECT_EQ(order->orderId(), "Q1");

    hold.reset();  // the screen left
    EXPECT_FALSE(order->busy());
    ASSERT_TRUE(order->fill(other));

    // A held order that is cleared (paid) no longer holds anything, nor does an old hold on a new order.
    order->setOrderId("Q2");
    hold = order->hold();
    ModelQmOrder::clearOrder();
    EXPECT_FALSE(order->busy());
    ASSERT_TRUE(order->fill(other));
    order->setOrderId("Q3");
    EXPECT_FALSE(order->busy()) << "the hold was on the order before";
}

TEST(ModelQmOrderFill, AnOrderWhosePaymentHasNoKnownOutcomeRefusesEveryNewOneAndAsksUntilSettled) {
    auto order = ModelQmOrder::shareModelOrder();
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q9");
    int asked = 0;
    order->outcomeUnknown([&asked] { ++asked; });
    ModelQmOrder::Form other;
    other.merchantId = "0004000005";
    other.orderAmount = 88800;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(order->fill(other));
        EXPECT_EQ(asked, attempt) << "each new order asks the state";
        EXPECT_STREQ(order->refusal(), ModelQmOrder::kOutcomeUnknown);
        EXPECT_EQ(order->orderId(), "Q9");
        EXPECT_EQ(order->orderAmount, 5998);
    }
    // Not even a hold let go or a clearing ends it: only the back end's answer does.
    ModelQmOrder::clearOrder();
    EXPECT_TRUE(order->busy());
    EXPECT_FALSE(order->fill(other));
    order->outcomeSettled();
    EXPECT_EQ(order->refusal(), nullptr);
    EXPECT_TRUE(order->fill(other));
    EXPECT_EQ(asked, 3);
}

// What is kept of a payment with no known outcome, and where: one entry of the preferences list
// "UnsettledOrders" with the order's id, amount, merchant and product codes and merchant name and the number of
// the user who paid, and nothing else (no card data, no token); written at once, read back after a restart,
// holding that user's new orders and charges only, and gone once the back end has settled it.
TEST(ModelQmOrderKept, AnUnknownOutcomeIsKeptWithItsUserUntilSettledAcrossARestart) {
    auto order = ModelQmOrder::shareModelOrder();
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "SECRET-TOKEN"}});
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q7");
    order->cardPayFields.set("cardInfo", "FF0011223344");
    int asked = 0;
    order->outcomeUnknown([&asked] { ++asked; });

    const std::string path = fnd::UserDefaults::standard().filePath();
    const fnd::Value file = fnd::PropertyList::readFile(path);
    const fnd::Value kept{{"mobileNo", "13800138000"}, {"orderId", "Q7"},           {"orderAmt", "5998"},
                          {"merchantId", "0002000002"}, {"productId", "0000000002"}, {"merchantName", "商品支付"}};
    EXPECT_EQ(file["UnsettledOrders"], fnd::Value(fnd::Array{kept}));
    const auto raw = fnd::PropertyList::writeXml(file);
    ASSERT_TRUE(raw);
    for (const char* secret : {"SECRET-TOKEN", "FF0011223344", "MO000001"}) {
        EXPECT_EQ(raw->find(secret), std::string::npos) << secret;
    }

    // A restart: the preferences read back hold the order, for its user only.
    fnd::UserDefaults::resetStandard();
    ASSERT_TRUE(order->unsettled());
    EXPECT_EQ(*order->unsettled(), (ModelQmOrder::Unsettled{"Q7", 5998, "0002000002", "0000000002", "商品支付", "13800138000"}));
    EXPECT_STREQ(order->refusal(), ModelQmOrder::kOutcomeUnknown);
    EXPECT_STREQ(order->chargeRefusal(), ModelQmOrder::kOutcomeUnknown);
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13900139000"}, {"token", "OTHER"}});
    EXPECT_FALSE(order->hasUnknownOutcome()) << "another user is not held";
    EXPECT_EQ(order->refusal(), nullptr);
    EXPECT_EQ(order->chargeRefusal(), nullptr);
    order->outcomeSettled();  // settles nothing of the first user's
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "AGAIN"}});
    EXPECT_TRUE(order->hasUnknownOutcome());
    EXPECT_STREQ(order->admit(), ModelQmOrder::kOutcomeUnknown);
    EXPECT_EQ(asked, 1) << "its screen still asks";

    order->outcomeSettled("Q7");
    EXPECT_FALSE(order->hasUnknownOutcome());
    fnd::UserDefaults::resetStandard();
    EXPECT_TRUE(fnd::PropertyList::readFile(path)["UnsettledOrders"].isNil());
    EXPECT_EQ(order->refusal(), nullptr);
}

// A charge out is kept while it is out: this run counts it out (a second charge and new orders are refused as
// busy), and it is gone once it ends; a charge an earlier run left out is an unknown outcome to the next run.
TEST(ModelQmOrderKept, AChargeOutIsKeptUntilItEndsAndOneARunLeftOutIsUnknownToTheNext) {
    auto order = ModelQmOrder::shareModelOrder();
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "T"}});
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q8");
    auto charge = order->charging();
    EXPECT_TRUE(order->chargeOut());
    EXPECT_FALSE(order->hasUnknownOutcome());
    EXPECT_STREQ(order->chargeRefusal(), ModelQmOrder::kOrderBusy);
    EXPECT_STREQ(order->refusal(), ModelQmOrder::kOrderBusy);
    const auto entries = [] { return fnd::UserDefaults::standard().arrayForKey("UnsettledOrders").count(); };
    EXPECT_EQ(entries(), 1u);
    charge.reset();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(order->chargeRefusal(), nullptr);

    // Found unknown while out: it stays once the charge has ended.
    charge = order->charging();
    order->outcomeUnknown([] {});
    charge.reset();
    EXPECT_TRUE(order->hasUnknownOutcome());
    order->outcomeSettled("Q8");

    // The run ends with a charge out; the next one finds it unknown.
    charge = order->charging();
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value left = defaults.objectForKey("UnsettledOrders");
    charge.reset();
    defaults.setObject(left, "UnsettledOrders");
    defaults.synchronize();
    fnd::UserDefaults::resetStandard();
    ASSERT_TRUE(order->unsettled());
    EXPECT_EQ(order->unsettled()->orderId, "Q8");
    EXPECT_STREQ(order->chargeRefusal(), ModelQmOrder::kOutcomeUnknown);
}

// A new order that comes while an outcome is unknown waits: it goes on once the outcome is settled and told,
// or hears the reason once the back end's word does not come; one waits at a time; nothing waits when nothing
// can ask.
TEST(ModelQmOrderKept, ANewOrderWaitsForTheBackEndsWordAndGoesOnOrIsRefusedOnce) {
    auto order = ModelQmOrder::shareModelOrder();
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q9");
    std::vector<std::string> heard;
    const auto goOn = [&heard](std::string who) { return [&heard, who] { heard.push_back(who + " goes on"); }; };
    const auto refused = [&heard](std::string who) {
        return [&heard, who](const char* why) { heard.push_back(who + ": " + why); };
    };
    EXPECT_FALSE(order->awaitOutcome(goOn("first"), refused("first"))) << "nothing is unknown";
    int asked = 0;
    order->outcomeUnknown([&asked] { ++asked; });
    EXPECT_TRUE(order->awaitOutcome(goOn("first"), refused("first")));
    EXPECT_TRUE(order->awaitOutcome(goOn("second"), refused("second")));
    EXPECT_EQ(asked, 2);
    order->outcomeStillUnknown();
    order->outcomeStillUnknown();
    EXPECT_EQ(heard, std::vector<std::string>{std::string("second: ") + ModelQmOrder::kOutcomeUnknown});
    heard.clear();
    EXPECT_TRUE(order->awaitOutcome(goOn("third"), refused("third")));
    order->outcomeStillUnknown(false);  // the person was told otherwise
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(order->awaitOutcome(goOn("fourth"), refused("fourth")));
    order->outcomeSettled();
    EXPECT_TRUE(heard.empty()) << "not before the person has been told";
    order->goOnWaiting();
    order->goOnWaiting();
    EXPECT_EQ(heard, std::vector<std::string>{"fourth goes on"});

    // A kept order that no one of this run asks for (another order was made since): nothing can wait for it.
    order->outcomeUnknown(ModelQmOrder::Unsettled{"K1", 100, "0002000002", "0000000002", "", ""}, nullptr);
    EXPECT_TRUE(order->hasUnknownOutcome());
    EXPECT_FALSE(order->awaitOutcome(goOn("fifth"), refused("fifth")));
}

}  // namespace
