// The order of the shop's selection against the simulator: the items and totals sent, the card payment with a
// signature carrying the mall's order number, the selection spent; refusals that keep it; the order table.
#include <gtest/gtest.h>

#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsListViewController.h"
#include "features/mall/shop/GoodsOrderListViewController.h"
#include "features/mall/shop/GoodsOrderViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Json.h"

namespace {

// Turns a selection made in the shop into a mall order and follows it into payment. The selection
// goes out as QmCommodityOrderAdd, the mall's reply gives the order number, RequestOrder registers
// the payment, and the shared ModelQmOrder carries the number on to the card payment. The
// selection is spent once the mall takes the order, even if the registration then fails; a refusal
// before that point keeps it. Tests call chooseAndOrder first, as it sets shop and leaves the
// order screen on top, where placeOrder expects it.
class ShopOrder : public FeatureWorld {
protected:
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // The shop of 13900139000 with three towels and one toothpick chosen, then the order screen.
    std::shared_ptr<GoodsOrderViewController> chooseAndOrder() {
        EXPECT_TRUE(openTile("GoodsListViewController"));
        shop = top<GoodsListViewController>();
        // EXPECT does not stop the function, so this return keeps the lines below from using a
        // null shop; the caller's ASSERT then fails.
        if (!shop) return nullptr;
        EXPECT_TRUE(driver.type(GoodsListViewController::kSearchPrompt, "13900139000\n")) << driver.lastError();
        // Both conditions matter: the goods must be there to be tapped, and the overlay must be
        // gone so that it does not cover them.
        EXPECT_TRUE(waitFor([&] { return shop->listArray.size() == 3 && driver.overlays().empty(); }));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(driver.tap("纯棉毛巾")) << driver.lastError();
        EXPECT_TRUE(driver.tap("竹牙签")) << driver.lastError();
        EXPECT_TRUE(driver.tap("下单")) << driver.lastError();
        advance(1);
        return top<GoodsOrderViewController>();
    }
    // The "下单" of the order screen's navigation bar.
    void placeOrder() {
        auto order = top<GoodsOrderViewController>();
        ASSERT_TRUE(order);
        // Calls the bar button's action directly, so it does not depend on what an overlay lets
        // through.
        order->rightAction();
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() || !overlayTexts().empty(); }));
        advance(1);
    }
    // Null until chooseAndOrder runs; kept so that the selection and labels can still be read
    // while other screens cover the shop.
    std::shared_ptr<GoodsListViewController> shop;
};

// Runs the whole way, from the chosen goods to the paid order in the buyer's list.
TEST_F(ShopOrder, PaysTheSelectionByCardAndSpendsIt) {
    auto order = chooseAndOrder();
    ASSERT_TRUE(order) << driver.screenText();
    EXPECT_EQ(order->title(), "订单商品");
    EXPECT_EQ(order->selectDic, shop->selectDictionary);
    EXPECT_EQ(order->tableView->cellForRow({0, 0})->textLabel()->text(), "总金额：￥59.98元");
    auto row = std::dynamic_pointer_cast<GoodsCell>(order->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->countLabel->text(), "3件");
    EXPECT_EQ(row->nameLabel->text(), "纯棉毛巾");

    ASSERT_TRUE(driver.tap("下单")) << driver.lastError();  // the bar's button
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") > 0; })) << driver.screenText();
    // The count is pieces, not kinds of goods: 3 + 1 = 4. The amount is in fen: 3 × 1999 + 1 × 1 =
    // 5998.
    EXPECT_TRUE(expectRequest("QmCommodityOrderAdd", {{"buyersno", kMobileNo},
                                                      {"sellerno", "13900139000"},
                                                      {"commoditycount", "4"},
                                                      {"commoditypriceamount", "5998"}}));
    // The items, read back: the goods' own values and the counts as text, in the order chosen.
    const auto items = fnd::Json::read(last("QmCommodityOrderAdd")->field("commoditylist").value_or(""));
    ASSERT_TRUE(items);
    // commodityprice is the price of one piece, so the towels stay at "1999" with the "3" beside
    // it, not multiplied out.
    const fnd::Value expected(fnd::Array{
        fnd::Value{{"commodityid", "G1001"}, {"commodityname", "纯棉毛巾"}, {"commoditytype", "1"},
                   {"commoditydescri", "柔软吸水"}, {"commodityprice", "1999"}, {"count", "3"}},
        fnd::Value{{"commodityid", "G1002"}, {"commodityname", "竹牙签"}, {"commoditytype", "1"},
                   {"commoditydescri", "一包"}, {"commodityprice", "1"}, {"count", "1"}}});
    EXPECT_EQ(*items, expected);
    // The list is sent as JSON laid out over several lines; the comparison above works on parsed
    // values and would not notice the layout.
    EXPECT_NE(last("QmCommodityOrderAdd")->field("commoditylist")->find('\n'), std::string::npos);

    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000002"},
                                               {"productId", "0000000002"},
                                               {"orderAmt", "5998"},
                                               {"orderDesc", "13900139000"},
                                               {"orderRemark", "商品支付"}}));
    // Already empty when the payment is registered, before a card has been used.
    EXPECT_TRUE(shop->selectDictionary->empty());
    EXPECT_EQ(shop->goodsCountLabel->text(), "0");
    paymentScreen();
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    const auto paying = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(paying->cardPayType, "01");
    // The number from the mall's reply; the card payment below must send the same one.
    EXPECT_EQ(paying->c2corderid, "MO000001");
    EXPECT_TRUE(paying->needHandsign);
    EXPECT_EQ(paying->orderAmount, 5998);
    EXPECT_EQ(paying->merchantName, "商品支付");
    cardWay();
    EXPECT_TRUE(expectRequest("DravikCardPay", {{"cardPayType", "01"}, {"c2corderid", "MO000001"}}));
    // Back to the home screen, so that the tile can be opened again for a fresh list.
    resultToRoot();
    // The paid order heads the buyer's list as paid.
    ASSERT_TRUE(openTile("GoodsListViewController"));
    ASSERT_TRUE(driver.tap("订单")) << driver.lastError();
    auto list = top<GoodsOrderListViewController>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return !list->listArray.empty() && driver.overlays().empty(); }));
    EXPECT_EQ(list->listArray[0]["orderno"], fnd::Value("MO000001"));
    EXPECT_EQ(list->listArray[0]["orderstatus"], fnd::Value("3"));
    EXPECT_EQ(list->listArray[0]["commoditypriceamount"], fnd::Value("5998"));
}

// An order can be refused in the reply's own status or by the mall's code inside a successful
// reply; both must show their message and leave the selection as it was.
TEST_F(ShopOrder, RefusalsKeepTheSelection) {
    auto order = chooseAndOrder();
    ASSERT_TRUE(order) << driver.screenText();
    struct Case {
        std::string respCode, code, message;
    };
    // The first case succeeds as a reply but carries the mall code "0103"; the second fails
    // outright with "9999" and has no mall code.
    const std::vector<Case> cases = {{"0000", "0103", "商品已下架"}, {"9999", "", "系统繁忙"}};
    for (const auto& c : cases) {
        backend->setHandler("QmCommodityOrderAdd", [c](const sim::BackendRequest&, sim::BackendSimulator&) {
            if (c.respCode != "0000") return sim::BackendReply::failure("QmCommodityOrderAdd", c.respCode, c.message);
            auto reply = sim::BackendReply::success("QmCommodityOrderAdd");
            reply.jsonData(fnd::Value{{"code", c.code}, {"value", c.message}});
            return reply;
        });
        const size_t before = sent("QmCommodityOrderAdd");
        placeOrder();
        EXPECT_EQ(sent("QmCommodityOrderAdd"), before + 1);
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(shop->selectDictionary->size(), 2u) << c.message;
        EXPECT_EQ(sent("RequestOrder"), 0u);
        // The order screen stays on top, which the next case needs because placeOrder looks for it
        // there.
        EXPECT_EQ(top<GoodsOrderViewController>(), order);
        // Lets the message go; otherwise the next placeOrder would stop waiting as soon as it saw
        // the old one.
        advance(3);
    }
}

TEST_F(ShopOrder, ATotalBeyondTheOrderFieldIsRefusedBeforeSending) {
    auto order = chooseAndOrder();
    ASSERT_TRUE(order) << driver.screenText();
    // 1074 boards of 20000.00 yuan: 2148000000 fen, past the 32-bit amount.
    const fnd::Value board = shop->listArray[2];
    // Joins the towels and toothpicks as a third entry. With 1073 boards the total would be
    // 2146000000 + 5998 = 2146005998, still below the limit of 2147483647; one more board passes
    // it.
    shop->selectDictionary->set(board, "1074");
    const size_t before = sent("QmCommodityOrderAdd");
    placeOrder();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{GoodsOrderViewController::kTooLarge});
    // The check is made on the phone, so no request goes out and the three entries remain.
    EXPECT_EQ(sent("QmCommodityOrderAdd"), before);
    EXPECT_EQ(shop->selectDictionary->size(), 3u);
}

TEST_F(ShopOrder, TheOrderScreenLeavesOnceTheSelectionIsSpent) {
    auto order = chooseAndOrder();
    ASSERT_TRUE(order) << driver.screenText();
    // The registration fails: the order was handed over, the selection is spent, the screen reads no rows.
    backend->setHandler("RequestOrder", [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::failure("RequestOrder", "0040", "订单登记失败");
    });
    placeOrder();
    // This failure comes as an alert to be confirmed, not as a passing overlay text, so the alert
    // is what is waited for.
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单登记失败"});
    EXPECT_TRUE(shop->selectDictionary->empty());
    // The table must follow the emptied selection; asking for the old rows would read entries that
    // are gone.
    EXPECT_EQ(order->tableView->numberOfRowsInSection(1), 0);
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    // Shown again (as after backing out of payment), it goes back to the shop.
    order->viewWillAppear(false);
    advance(1);
    // The same shop screen as before, now with nothing chosen and an amount of zero.
    EXPECT_EQ(top<GoodsListViewController>(), shop);
    EXPECT_EQ(shop->priceLabel->text(), "订单金额：￥0.00元");
}

}  // namespace

namespace {

TEST_F(ShopOrder, OrderTappedTwiceOrAgainAfterTheMallTookItPlacesOneOrder) {
    auto order = chooseAndOrder();
    ASSERT_TRUE(order) << driver.screenText();
    // The second tap while the first is out, whatever the overlay does; a third once the mall took it.
    order->rightAction();
    // Called straight after the first, with no time passing between them, so the first order is
    // still unanswered.
    order->rightAction();
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") > 0; })) << driver.screenText();
    // By now the mall has answered and the registration is out, so this tap meets an order already
    // taken.
    order->rightAction();
    paymentScreen();
    // Counted after the payment screen is up, so a second order from the extra taps would have had
    // time to go out.
    EXPECT_EQ(sent("QmCommodityOrderAdd"), 1u);
    EXPECT_EQ(sent("RequestOrder"), 1u);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->c2corderid, "MO000001");
}

}  // namespace
