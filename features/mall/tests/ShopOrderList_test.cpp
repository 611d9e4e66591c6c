// The mall orders against the simulator: both views of the list, the detail's header by status, paying an
// unpaid order now and cancelling it.
#include <gtest/gtest.h>

#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsListViewController.h"
#include "features/mall/shop/GoodsOrderCell.h"
#include "features/mall/shop/GoodsOrderDetailViewController.h"
#include "features/mall/shop/GoodsOrderListViewController.h"
#include "features/mall/shop/MallRecords.h"
#include "features/tests/FeatureWorld.h"

namespace {

// Opens the order list through the shop's order key, reads its rows, and goes on to an order's
// detail, from which an unpaid order can be paid or cancelled. The list has a buyer's view
// (ordertype "1") and a seller's view (ordertype "2"), and the view it is in decides what the
// detail offers. Queries are answered later, so tests let the overlay settle before reading rows
// or labels. The list tests rely on the simulator's own orders: two as buyer, with the unpaid one
// in row 1, and one as seller.
class ShopOrderList : public FeatureWorld {
protected:
    // Gives null when the screen on top is of another type.
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // Ends when no overlay is left or when one carries text, so a message on screen does not hold
    // the wait up; the extra second lets the screen come to rest.
    void settled() {
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() || !overlayTexts().empty(); }));
        advance(1);
    }
    // The list is reached by way of the shop screen. The result is null if another screen ended up
    // on top, so callers assert it.
    std::shared_ptr<GoodsOrderListViewController> openList() {
        EXPECT_TRUE(openTile("GoodsListViewController"));
        EXPECT_TRUE(driver.tap("订单")) << driver.lastError();
        settled();
        return top<GoodsOrderListViewController>();
    }
    std::shared_ptr<GoodsOrderCell> row(const GoodsOrderListViewController& list, int r) const {
        return std::dynamic_pointer_cast<GoodsOrderCell>(list.tableView->cellForRow({0, r}));
    }
    // Selects the row through the table's delegate method, then waits for the detail's own query
    // before handing the screen over.
    std::shared_ptr<GoodsOrderDetailViewController> openDetail(GoodsOrderListViewController& list, int r) {
        list.tableViewDidSelectRow(*list.tableView, {0, r});
        settled();
        return top<GoodsOrderDetailViewController>();
    }
};

// The same number stands behind both views, but as seller (卖家) among the orders placed and as
// buyer (买家) among the shop's orders.
TEST_F(ShopOrderList, BothViewsNameTheOtherParty) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmOrderQuery", {{"mobileNo", kMobileNo}, {"ordertype", "1"}}));
    ASSERT_EQ(list->listArray.size(), 2u);
    auto first = row(*list, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sellerLabel->text(), "卖家：13900139000");
    EXPECT_EQ(first->moneyLabel->text(), "￥19.99");
    EXPECT_EQ(first->dateLabel->text(), "下单时间：2015-01-31 08:30:05");
    // Row 1 is the unpaid order and row 0 a cancelled one; the payment test below opens row 1 for
    // that reason.
    EXPECT_EQ(first->stateImageName, "qmOrderPaying");
    EXPECT_EQ(row(*list, 0)->stateImageName, "qmOrderCancel");

    ASSERT_TRUE(driver.tap("店铺订单")) << driver.lastError();
    settled();
    EXPECT_TRUE(expectRequest("QmOrderQuery", {{"mobileNo", kMobileNo}, {"ordertype", "2"}}));
    // The seller's single order replaces the two buyer's orders instead of being added to them.
    ASSERT_EQ(list->listArray.size(), 1u);
    EXPECT_EQ(row(*list, 0)->sellerLabel->text(), "买家：13900139000");
    // The seller sees the unpaid order without "操作".
    auto detail = openDetail(*list, 0);
    ASSERT_TRUE(detail);
    // The detail takes its role from the view the list was in when the row was selected.
    EXPECT_TRUE(detail->isSeller);
    EXPECT_EQ(detail->sellerPhoneLabel->text(), "买家：13900139000");
    EXPECT_EQ(detail->stateImageName, "qmOrderPaying");
    EXPECT_FALSE(detail->navigationItem()->rightBarButtonItem());
}

// Makes two queries overlap and lets the older one be answered last; the list must keep the newer
// result.
TEST_F(ShopOrderList, OnlyTheLatestQueryIsAnswered) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    ASSERT_EQ(list->listArray.size(), 2u);
    advance(3);
    // The buyer's orders are asked again and their reply is late; the seller's, asked meanwhile, come first.
    const size_t before = sent("QmOrderQuery");
    // The held reply is a failure with a text of its own, so if the list acted on it, that text
    // would appear on screen.
    backend->script("QmOrderQuery", sim::ScriptedReply::hang(
                                        sim::BackendReply::failure("QmOrderQuery", "0005", "早先的查询")));
    list->requestOrderList();
    // The query has to be out before the scripts are cleared, or it would get the ordinary answer
    // instead of being held.
    ASSERT_TRUE(waitFor([&] { return sent("QmOrderQuery") == before + 1; }));
    // Lets the seller's query be answered normally, while the earlier one stays held until
    // releaseHungRequests.
    backend->clearScripts();
    ASSERT_TRUE(driver.tap("店铺订单")) << driver.lastError();
    settled();
    EXPECT_TRUE(expectRequest("QmOrderQuery", {{"ordertype", "2"}}));
    ASSERT_EQ(list->listArray.size(), 1u);
    advance(3);
    // The earlier reply, when it comes, changes and shows nothing.
    backend->releaseHungRequests();
    // Waits until the late reply has really come in, and then half a second more; otherwise the
    // checks below would pass merely because nothing had arrived yet.
    ASSERT_TRUE(waitFor([] { return net::HttpClient::shared()->requestsInFlight() == 0; }));
    advance(0.5);
    EXPECT_TRUE(overlayTexts().empty());
    EXPECT_EQ(list->listArray.size(), 1u);
}

// Takes the unpaid order in row 1 first to the payment screen and then, back on the same detail,
// through cancelling.
TEST_F(ShopOrderList, PayNowFillsTheOrderAndCancelClosesTheDetail) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    auto detail = openDetail(*list, 1);
    ASSERT_TRUE(detail) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmOrderQueryDetail", {{"orderId", "MO900001"}}));
    EXPECT_EQ(detail->title(), "订单详情");
    EXPECT_EQ(detail->orderMoneyLabel->text(), "￥19.99");
    EXPECT_EQ(detail->orderDateLabel->text(), "下单时间：2015-01-31 08:30:05");
    // An unpaid order has no payment time, so the line is blank.
    EXPECT_EQ(detail->payDateLabel->text(), "");
    auto goods = std::dynamic_pointer_cast<GoodsCell>(detail->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(goods);
    EXPECT_EQ(goods->countLabel->text(), "1件");
    EXPECT_EQ(goods->nameLabel->text(), "旧款毛巾");

    // "取消" in the sheet sends nothing.
    const size_t cancels = sent("QmUpdateOrder");
    ASSERT_TRUE(driver.tap("操作")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    EXPECT_EQ(sent("QmUpdateOrder"), cancels);

    ASSERT_TRUE(driver.tap("操作")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton(GoodsOrderDetailViewController::kPayNow)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") > 0; }));
    // The amount goes out in fen: 1999 for the 19.99 on screen. The description is the seller's
    // number.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000002"},
                                               {"productId", "0000000002"},
                                               {"orderAmt", "1999"},
                                               {"orderDesc", "13900139000"},
                                               {"orderRemark", "商品支付"}}));
    paymentScreen();
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    // The shared order model carries the number of the mall order being paid, which ties the
    // payment to the existing order.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->c2corderid, "MO900001");
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->cardPayType, "01");
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->needHandsign);

    // Back on the detail, as loaded: cancel it.
    navigation->popToViewController(detail, false);
    advance(1);
    const size_t queries = sent("QmOrderQuery");
    ASSERT_TRUE(driver.tap("操作")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton(GoodsOrderDetailViewController::kCancelOrder)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"取消成功"}; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmUpdateOrder", {{"orderId", "MO900001"}}));
    // Comparing with the first list shows that the detail was closed and went back to it, not on
    // to a new list.
    EXPECT_EQ(top<GoodsOrderListViewController>(), list);
    // One overlay is allowed because the success text may still be up while the list is asked for
    // again.
    ASSERT_TRUE(waitFor([&] { return sent("QmOrderQuery") > queries && driver.overlays().size() <= 1; }));
    advance(3);
    // The row that showed qmOrderPaying now shows the cancelled image, taken from the new query.
    EXPECT_EQ(row(*list, 1)->stateImageName, "qmOrderCancel");
}

// Feeds the detail one made-up order per case and checks how status and role together decide the
// header.
TEST_F(ShopOrderList, TheDetailShowsTheStatus) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    struct Case {
        std::string status;
        bool seller;
        std::string image;
        bool action;
        std::string payLine;
    };
    // The action button needs both status "2" and the buyer's role. The payment line appears for
    // "3" alone, although every reply here carries a payment date. A status with no image, such as
    // "5" or an empty one, leaves the name blank.
    const std::vector<Case> cases = {
        {"2", false, "qmOrderPaying", true, ""},
        {"2", true, "qmOrderPaying", false, ""},
        {"3", false, "qmOrderPayed", false, "支付时间：2015-02-01 12:00:00"},
        {"4", false, "qmOrderCancel", false, ""},
        {"5", false, "", false, ""},
        {"", false, "", false, ""},
    };
    for (const auto& c : cases) {
        // The case is captured by copy, so the handler does not depend on the loop's reference;
        // each turn replaces the handler of the one before.
        backend->setHandler("QmOrderQueryDetail", [c](const sim::BackendRequest&, sim::BackendSimulator&) {
            auto reply = sim::BackendReply::success("QmOrderQueryDetail");
            // The amount is a JSON number here, 2000000 fen, shown as 20000.00.
            reply.jsonData(fnd::Value{
                {"data", fnd::Value(fnd::Array{})},
                {"orderinfo", fnd::Value(fnd::Array{fnd::Value{{"orderno", "X1"},
                                                               {"buyersno", "13800138000"},
                                                               {"sellerno", "13900139000"},
                                                               {"commoditypriceamount", 2000000},
                                                               {"orderstatus", c.status},
                                                               {"orderdate", "20150131"},
                                                               {"ordertime", "083005"},
                                                               {"paydate", "20150201"},
                                                               {"paytime", "120000"}}})}});
            return reply;
        });
        // Made directly instead of through the list, with the order number and role set before the
        // push, as the query follows from showing the screen.
        auto detail = fnd::make<GoodsOrderDetailViewController>();
        detail->orderId = "X1";
        detail->isSeller = c.seller;
        navigation->pushViewController(detail, false);
        settled();
        EXPECT_EQ(detail->stateImageName, c.image) << c.status;
        EXPECT_EQ(bool(detail->navigationItem()->rightBarButtonItem()), c.action) << c.status;
        EXPECT_EQ(detail->payDateLabel->text(), c.payLine) << c.status;
        EXPECT_EQ(detail->orderMoneyLabel->text(), "￥20000.00");
        // Leaves the list on top again, so the next case starts from the same place.
        navigation->popViewControllerAnimated(false);
        advance(1);
    }
}

// Plain text functions, tested without the simulator. Amounts in fen may be numbers or text: 1
// gives 0.01 and "1999" gives 19.99.
TEST(ShopOrderTexts, MoneyStatusAndTime) {
    EXPECT_EQ(mall::orderMoneyText(fnd::Value(1)), "￥0.01");
    EXPECT_EQ(mall::orderMoneyText(fnd::Value("1999")), "￥19.99");
    EXPECT_EQ(mall::orderTimeText("20150131", "083005"), "2015-01-31 08:30:05");
    // A date of seven digits and a time with a letter each come out empty, which leaves just the
    // space that joins them.
    EXPECT_EQ(mall::orderTimeText("2015013", "08300x"), " ");
    EXPECT_EQ(mall::orderStatusImage("3"), "qmOrderPayed");
    // The status is read by its leading number, so "2a" counts as 2.
    EXPECT_EQ(mall::orderStatusImage("2a"), "qmOrderPaying");
}

}  // namespace
