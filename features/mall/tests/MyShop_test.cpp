// The seller's own shop against the simulator: the query by number and verified name, the goods count,
// swipe-delete after the reply, renaming (spaces kept, a blank name sends nothing) and the search key.
#include <gtest/gtest.h>

#include "features/mall/shop/QmEMBViewController.h"
#include "features/tests/FeatureWorld.h"

namespace {

class MyShop : public FeatureWorld {
protected:
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    void settled() {
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() || !overlayTexts().empty(); }));
        advance(1);
    }
    std::shared_ptr<QmEMBViewController> openMyShop() {
        auto screen = fnd::make<QmEMBViewController>();
        navigation->pushViewController(screen, false);
        settled();
        return screen;
    }
    void shopWithGoods(const std::vector<std::string>& ids) {
        backend->setHandler("QmCommodityQuery", [ids](const sim::BackendRequest&, sim::BackendSimulator&) {
            fnd::Array list;
            for (const auto& id : ids) {
                list.push_back(fnd::Value{{"id", id}, {"commodityname", "商品" + id}, {"commodityprice", "100"},
                                          {"commoditytype", "3"}});
            }
            auto reply = sim::BackendReply::success("QmCommodityQuery");
            reply.jsonData(fnd::Value{{"code", "0000"}, {"value", ""}, {"mobile", "13800138000"},
                                      {"shopname", "小店"}, {"shopid", "SP0001"}, {"list", fnd::Value(list)}});
            return reply;
        });
    }
};

TEST_F(MyShop, ShowsTheShopAndRenamesIt) {
    auto shop = openMyShop();
    EXPECT_TRUE(expectRequest("QmCommodityQuery", {{"mobileNo", kMobileNo}, {"userName", "测试用户"}, {"flag", "1"}}));
    EXPECT_EQ(shop->title(), "我的店铺");
    EXPECT_EQ(shop->shopNameLabel->text(), "测试用户的小店");
    EXPECT_EQ(shop->phoneLabel->text(), kMobileNo);
    EXPECT_EQ(shop->shopId, "SP0001");
    EXPECT_EQ(shop->addBtn->titleForState(ui::ControlStateNormal), "+  共0件商品");

    // A blank name closes the editor and sends nothing.
    ASSERT_TRUE(driver.tap(QmEMBViewController::kRenameTitle)) << driver.lastError();
    advance(1);
    auto editor = top<TextEditViewController>();
    ASSERT_TRUE(editor) << driver.screenText();
    const size_t renames = sent("QmShopNameUpdate");
    shop->textEditViewController(*editor, "   ");
    settled();
    EXPECT_EQ(sent("QmShopNameUpdate"), renames);
    EXPECT_EQ(top<QmEMBViewController>(), shop);

    ASSERT_TRUE(driver.tap(QmEMBViewController::kRenameTitle)) << driver.lastError();
    advance(1);
    editor = top<TextEditViewController>();
    ASSERT_TRUE(editor);
    const size_t queries = sent("QmCommodityQuery");
    shop->textEditViewController(*editor, " 新 店 ");
    ASSERT_TRUE(waitFor([&] { return shop->shopNameLabel->text() == " 新 店 "; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmShopNameUpdate", {{"mobileNo", kMobileNo}, {"shopname", " 新 店 "}}));
    EXPECT_GT(sent("QmCommodityQuery"), queries);
    EXPECT_EQ(top<QmEMBViewController>(), shop);
    settled();

    // The search key asks for the same shop, whatever was typed.
    const size_t before = sent("QmCommodityQuery");
    ASSERT_TRUE(driver.type("搜索我的商品", "毛巾\n")) << driver.lastError();
    settled();
    EXPECT_EQ(sent("QmCommodityQuery"), before + 1);
    EXPECT_TRUE(expectRequest("QmCommodityQuery", {{"mobileNo", kMobileNo}, {"flag", "1"}}));
}

// The shop is asked for when the person comes back to it; that query may still be out, and be answered with the
// old name, after a rename and the rename's own query: the later queries replace it, and the new name stays.
TEST_F(MyShop, AQueryAnsweredFromBeforeTheRenameDoesNotBringTheOldNameBack) {
    auto shop = openMyShop();
    ASSERT_EQ(shop->shopNameLabel->text(), "测试用户的小店");
    auto before = sim::BackendReply::success("QmCommodityQuery");
    before.jsonData(fnd::Value{{"code", "0000"}, {"value", ""}, {"mobile", "13800138000"},
                               {"shopname", "测试用户的小店"}, {"shopid", "SP0001"}, {"list", fnd::Value(fnd::Array{})}});
    auto held = sim::ScriptedReply::hang(before);
    held.once = true;
    backend->script("QmCommodityQuery", held);

    // Back from the editor once without a rename: that query is held by the back end.
    const size_t queries = sent("QmCommodityQuery");
    ASSERT_TRUE(driver.tap(QmEMBViewController::kRenameTitle)) << driver.lastError();
    advance(1);
    auto editor = top<TextEditViewController>();
    ASSERT_TRUE(editor) << driver.screenText();
    shop->textEditViewControllerDidCancel(*editor);
    ASSERT_TRUE(waitFor([&] { return sent("QmCommodityQuery") == queries + 1; }));

    // The editor again, under the query's overlay, and a rename.
    shop->modifyShopNameAction();
    advance(1);
    editor = top<TextEditViewController>();
    ASSERT_TRUE(editor) << driver.screenText();
    shop->textEditViewController(*editor, "新店");
    // Back on the shop and the rename answered, the shop is asked for twice more while the first query is held.
    ASSERT_TRUE(waitFor([&] { return sent("QmCommodityQuery") == queries + 3; }))
        << sent("QmCommodityQuery") - queries << " queries after the rename";
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return shop->shopNameLabel->text() == "新店"; })) << driver.screenText();
    advance(2);
    EXPECT_EQ(shop->shopNameLabel->text(), "新店");
}

TEST_F(MyShop, DeletesGoodsAfterTheReply) {
    shopWithGoods({"G1001", "G9999"});
    auto shop = openMyShop();
    ASSERT_EQ(shop->listArray.size(), 2u);
    EXPECT_EQ(shop->addBtn->titleForState(ui::ControlStateNormal), "+  共2件商品");
    ASSERT_TRUE(shop->tableViewCanEditRow(*shop->tableView, {0, 1}));

    // The server does not know the goods: the row stays and its text shows.
    shop->tableViewCommitEditingStyle(*shop->tableView, ui::TableViewCellEditingStyle::Delete, {0, 1});
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"商品不存在"}; }));
    EXPECT_TRUE(expectRequest("QmCommodityDel", {{"commodityid", "G9999"}}));
    EXPECT_EQ(shop->listArray.size(), 2u);
    advance(3);

    // A deletion stays on screen until the reply, then the shop is asked again.
    const size_t queries = sent("QmCommodityQuery");
    shopWithGoods({"G9999"});
    shop->tableViewCommitEditingStyle(*shop->tableView, ui::TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(shop->listArray.size(), 2u);
    ASSERT_TRUE(waitFor([&] { return sent("QmCommodityQuery") > queries && shop->listArray.size() == 1; }));
    EXPECT_TRUE(expectRequest("QmCommodityDel", {{"commodityid", "G1001"}}));
    EXPECT_EQ(shop->addBtn->titleForState(ui::ControlStateNormal), "+  共1件商品");
}

}  // namespace

namespace {

// A new name is at most 20 printable characters: a longer one (a pasted 3,000-character text too) or one over
// several lines is refused whole, with the editor left open; nothing is cut and nothing sent.
TEST_F(MyShop, ARenameBeyondTheNamesLimitIsRefusedWhole) {
    auto shop = openMyShop();
    ASSERT_TRUE(driver.tap(QmEMBViewController::kRenameTitle)) << driver.lastError();
    advance(1);
    auto editor = top<TextEditViewController>();
    ASSERT_TRUE(editor) << driver.screenText();
    const size_t renames = sent("QmShopNameUpdate");
    for (const std::string& name : {std::string(21, 'a'), std::string(3000, 'b'), std::string("新\n店")}) {
        SCOPED_TRACE(name.size());
        shop->textEditViewController(*editor, name);
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入20个字以内的店铺名称"});
        advance(3);
        EXPECT_EQ(sent("QmShopNameUpdate"), renames);
        EXPECT_EQ(top<TextEditViewController>(), editor);
    }
    const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
    shop->textEditViewController(*editor, twenty);
    ASSERT_TRUE(waitFor([&] { return shop->shopNameLabel->text() == twenty; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmShopNameUpdate", {{"shopname", twenty}}));
}

}  // namespace
