// The shop from the home menu against the simulator: the seller's number, the shop's goods, taps that build
// the selection, the cart's steppers and swipe, and queries that empty the selection.
#include <gtest/gtest.h>

#include "features/mall/shop/GoodsCarListViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsEditCell.h"
#include "features/mall/shop/GoodsListViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/ui/Stepper.h"

namespace {

// Drives the shop screen from its home tile with typed numbers and taps, and checks the labels,
// table and selection against the requests that went out. The selection is one object shared by
// the shop and the cart, so a change made on the cart's rows is read back through the shop's
// selectDictionary. Tests open the shop, search for a number, then wait for either the goods or a
// message. A message left on screen would end the next wait at once, so time is advanced by three
// seconds before another search.
class ShopBrowsing : public FeatureWorld {
protected:
    // Gives null when the screen on top is of another type, so callers assert the result before
    // using it.
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value; a
    // null result has to be stopped by the caller's own ASSERT.
    std::shared_ptr<GoodsListViewController> openShop() {
        EXPECT_TRUE(openTile("GoodsListViewController"));
        auto shop = top<GoodsListViewController>();
        EXPECT_TRUE(shop) << driver.screenText();
        return shop;
    }
    // Types the number and presses the search key; waits for the reply when a request goes out.
    void search(const std::string& number) {
        // Cleared first, so that a number left by an earlier search does not become part of this
        // one.
        ASSERT_TRUE(driver.clear(GoodsListViewController::kSearchPrompt)) << driver.lastError();
        ASSERT_TRUE(driver.type(GoodsListViewController::kSearchPrompt, number + "\n")) << driver.lastError();
        // The loading text counts as overlay text too, so this can return while the reply is still
        // out. Callers therefore go on to wait for the goods or for a message.
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() || !overlayTexts().empty(); }));
        driver.settle();
    }
    // Waits past the loading text: an empty overlay list and the shop query's own loading text
    // both mean that the result is not shown yet.
    void waitMessage() {
        ASSERT_TRUE(waitFor([&] {
            const auto texts = overlayTexts();
            return !texts.empty() && texts != std::vector<std::string>{mall::loadingText(mall::kShopQuery)};
        })) << driver.screenText();
    }
    // The total is the one row of section 0; the goods are in section 1.
    std::string totalRow(const GoodsCarListViewController& cart) const {
        return cart.tableView->cellForRow({0, 0})->textLabel()->text();
    }
};

// Follows one selection through shop, cart and back. Three towels at 19.99 and one toothpick pack
// at 0.01 make 59.98 on both screens.
TEST_F(ShopBrowsing, TapsBuildTheSelectionAndTheCartChangesIt) {
    auto shop = openShop();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->title(), "店铺查询");
    EXPECT_TRUE(shop->searchBar_->backgroundImage());
    search("13900139000");
    // The result is not checked here; the ASSERT_EQ on the size below reports a timeout together
    // with the screen's text.
    waitFor([&] { return shop->listArray.size() == 3; });
    // Someone else's shop is asked for with flag "2" and an empty name, where the query for one's
    // own shop sends flag "1" and the user's name.
    EXPECT_TRUE(expectRequest("QmCommodityQuery", {{"mobileNo", "13900139000"}, {"userName", ""}, {"flag", "2"}}));
    ASSERT_EQ(shop->listArray.size(), 3u) << driver.screenText();
    EXPECT_EQ(shop->title(), "李四的小店");
    EXPECT_EQ(shop->phoneLabel->text(), "13900139000");
    auto cell = std::dynamic_pointer_cast<GoodsCell>(shop->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), "纯棉毛巾");
    EXPECT_EQ(cell->typeLabel->text(), "日用品");
    EXPECT_EQ(cell->priceLabel->text(), "￥19.99元");
    EXPECT_EQ(cell->countLabel->text(), "");

    // Taps on the same goods raise the count of one entry, so four taps leave two entries, with
    // counts "3" and "1".
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.tap("纯棉毛巾")) << driver.lastError();
    ASSERT_TRUE(driver.tap("竹牙签")) << driver.lastError();
    EXPECT_EQ(shop->goodsCountLabel->text(), "4");
    EXPECT_EQ(shop->priceLabel->text(), "订单金额：￥59.98元");
    ASSERT_EQ(shop->selectDictionary->size(), 2u);
    EXPECT_EQ(shop->selectDictionary->entries()[0].count, "3");

    ASSERT_TRUE(driver.tap("购物车")) << driver.lastError();
    advance(1);
    auto cart = top<GoodsCarListViewController>();
    ASSERT_TRUE(cart) << driver.screenText();
    EXPECT_EQ(cart->selectDic, shop->selectDictionary);  // the same object
    EXPECT_EQ(totalRow(*cart), "总金额：￥59.98元");
    EXPECT_FALSE(cart->tableViewCanEditRow(*cart->tableView, {0, 0}));
    // Looks the cell up again on each call, so a check after a change reads the row as it stands
    // then.
    auto row = [&](int r) { return std::dynamic_pointer_cast<GoodsEditCell>(cart->tableView->cellForRow({1, r})); };
    ASSERT_TRUE(row(0) && row(1));
    EXPECT_EQ(row(0)->countLabel->text(), "3件");
    EXPECT_EQ(row(1)->moneyLabel->text(), "￥0.01元");
    // Up on the towels: "%0.0f" text; down on the toothpicks: gone.
    ASSERT_TRUE(driver.tapStepper(row(0)->stepperBtn, true)) << driver.lastError();
    EXPECT_EQ(shop->selectDictionary->entries()[0].count, "4");
    ASSERT_TRUE(driver.tapStepper(row(1)->stepperBtn, false)) << driver.lastError();
    EXPECT_EQ(shop->selectDictionary->size(), 1u);
    // Four towels at 19.99 make 79.96; the toothpicks' 0.01 went with their entry when its count
    // was stepped down from 1.
    EXPECT_EQ(totalRow(*cart), "总金额：￥79.96元");
    // A swipe deletes the last goods: only the total row is left.
    ASSERT_TRUE(cart->tableViewCanEditRow(*cart->tableView, {1, 0}));
    // The table's delegate method is called directly in place of the gesture, with section 1
    // because section 0 holds the total.
    cart->tableViewCommitEditingStyle(*cart->tableView, ui::TableViewCellEditingStyle::Delete, {1, 0});
    EXPECT_TRUE(shop->selectDictionary->empty());
    EXPECT_EQ(cart->tableView->numberOfRowsInSection(1), 0);
    EXPECT_EQ(totalRow(*cart), "总金额：￥0.00元");

    // Back on the shop, its count and amount labels must follow what the cart did to the shared
    // selection.
    navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(shop->goodsCountLabel->text(), "0");
    EXPECT_EQ(shop->priceLabel->text(), "订单金额：￥0.00元");
    // With nothing chosen, the order key answers with a message.
    ASSERT_TRUE(driver.tap("下单")) << driver.lastError();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请选择商品"});
}

// Starts from three goods and one chosen, so the refused number has something to leave alone and
// the unknown shop has something to empty.
TEST_F(ShopBrowsing, QueriesEmptyTheSelectionUnlessRefusedOnThePhone) {
    auto shop = openShop();
    ASSERT_TRUE(shop);
    search("13900139000");
    ASSERT_TRUE(waitFor([&] { return shop->listArray.size() == 3; }));
    ASSERT_TRUE(driver.tap("纯棉毛巾")) << driver.lastError();
    const size_t queries = sent("QmCommodityQuery");

    // Refused by the phone test: nothing sent, nothing changed.
    search("1390013900");
    // The number just typed has ten digits, one short of a mobile number, so the message comes
    // from the phone itself and the query count stays put.
    waitMessage();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入正确的手机号"});
    EXPECT_EQ(sent("QmCommodityQuery"), queries);
    EXPECT_EQ(shop->selectDictionary->size(), 1u);
    EXPECT_EQ(shop->listArray.size(), 3u);
    advance(3);

    // A shop the server does not know: the mall's own refusal; selection, goods and labels emptied.
    search("13700137000");
    waitMessage();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"该用户尚未开店"});
    EXPECT_EQ(sent("QmCommodityQuery"), queries + 1);
    EXPECT_TRUE(shop->selectDictionary->empty());
    EXPECT_TRUE(shop->listArray.empty());
    EXPECT_EQ(shop->shopNameLabel->text(), "");
    EXPECT_EQ(shop->title(), "");
    EXPECT_EQ(shop->goodsCountLabel->text(), "0");
    // Without a shop the header has no view, yet its height stays 80.
    EXPECT_FALSE(shop->tableViewViewForHeaderInSection(*shop->tableView, 0));
    EXPECT_EQ(shop->tableViewHeightForHeaderInSection(*shop->tableView, 0), 80);
    advance(3);

    // A server failure empties the goods too; an empty shop says so and shows its name.
    backend->setHandler("QmCommodityQuery", [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::failure("QmCommodityQuery", "9999", "系统繁忙");
    });
    search("13900139000");
    waitMessage();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"系统繁忙"});
    EXPECT_TRUE(shop->listArray.empty());
    advance(3);
    // The reply succeeds and names the shop but lists no goods: the message is about the goods,
    // while title and header still show the shop.
    backend->setHandler("QmCommodityQuery", [](const sim::BackendRequest&, sim::BackendSimulator&) {
        auto reply = sim::BackendReply::success("QmCommodityQuery");
        reply.jsonData(fnd::Value{{"code", "0000"}, {"value", ""}, {"mobile", "13800138000"}, {"shopname", "空店"},
                                  {"list", fnd::Value(fnd::Array{})}});
        return reply;
    });
    search("13800138000");
    waitMessage();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"暂无商品"});
    EXPECT_EQ(shop->title(), "空店");
    EXPECT_TRUE(shop->tableViewViewForHeaderInSection(*shop->tableView, 0));
}

}  // namespace
