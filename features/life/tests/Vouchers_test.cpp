// The e-voucher and shopping-card screens: their rules as tables, and the roads through the launched
// application against the simulator.
#include <gtest/gtest.h>

#include "features/kit/tests/FeatureWorld.h"
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRules.h"
#include "features/life/TicketBuyViewController/TicketBuyViewController.h"
#include "features/life/TicketBuyViewController/TicketOrderListViewController.h"
#include "features/life/TicketBuyViewController/VoucherText.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/testing/TestWorld.h"

namespace {

TEST(VoucherText, PartnersByTileType) {
    struct Case {
        long long type;
        const char* code;
        const char* help;
    };
    const Case kCases[] = {{0, "", ""},         {1, "JD", "jdCard"},           {2, "TC", "TmCoupons"},
                           {3, "YHD", ""},      {4, "CTRIP", "CtripWindTook"}, {5, "", ""},
                           {-1, "", ""}};
    for (const auto& c : kCases) {
        EXPECT_EQ(voucher::partnerCode(c.type), c.code) << c.type;
        EXPECT_EQ(voucher::partnerHelpKey(c.type), c.help) << c.type;
    }
}

TEST(VoucherText, PasswordsDatesAndTimes) {
    EXPECT_EQ(voucher::password("MTIzNDU2Nzg5MA=="), "1234567890");
    for (const char* bad : {"not base64!", "MTIz NDU2", "AAEC", "gA=="}) EXPECT_EQ(voucher::password(bad), "") << bad;
    struct Day {
        const char* in;
        const char* out;
    };
    for (const auto& d : {Day{"20150605", "2015-06-05"}, Day{"20160229", "2016-02-29"}, Day{"20150229", ""},
                          Day{"20151301", ""}, Day{"2015065", ""}, Day{"2015-6-5", ""}, Day{"", ""}}) {
        EXPECT_EQ(voucher::dayText(d.in), d.out) << d.in;
    }
    for (const auto& t : {Day{"093005", "09:30:05"}, Day{"235959", "23:59:59"}, Day{"240000", ""}, Day{"0930", ""},
                          Day{"09a005", ""}}) {
        EXPECT_EQ(voucher::timeText(t.in), t.out) << t.in;
    }
}

TEST(ShoppingCardRules, CountChecksInOrder) {
    struct Case {
        const char* count;
        const char* amounts;
        const char* innum;
        const char* refusal;  // "" passes
    };
    const Case kCases[] = {
        {"", "1-5", "3", "请输入购物卡个数!"},   {"0", "1-5", "3", "请输入正确的购物卡个数!"},
        {"6", "1-5", "3", "请输入正确的购物卡个数!"}, {"4", "1-5", "3", "购物个数不能超过库存"},
        {"3", "1-5", "3", ""},                    {"03", "1-5", "3", ""},
        {"2", "2", "9", ""},                      {"3", "2", "9", "请输入正确的购物卡个数!"},
        {"1", "", "9", "请输入正确的购物卡个数!"},
    };
    for (const auto& c : kCases) {
        const auto refusal = shoppingcard::countRefusal(c.count, c.amounts, c.innum);
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.count << " of " << c.amounts;
    }
}

TEST(ShoppingCardRules, OrderAmountFromAgentPrice) {
    struct Case {
        const char* price;
        long long count;
        std::optional<kit::Fen> fen;
    };
    const Case kCases[] = {{"1,000", 2, 200000}, {"99.50", 2, 19900}, {"100", 3, 30000},
                           {"19.999", 1, 1999},  {"", 2, 0},           {"92233720368547758", 2, std::nullopt}};
    for (const auto& c : kCases) EXPECT_EQ(shoppingcard::orderFen(c.price, c.count), c.fen) << c.price;
}

class Vouchers : public FeatureWorld {
protected:
    // Taps the home-menu tile with that title (several tiles share a class).
    ::testing::AssertionResult openTitled(const std::string& title) {
        const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
        for (size_t s = 0; s < segments.count(); ++s) {
            for (size_t t = 0; t < segments[s].count(); ++t) {
                if (segments[s][t]["title"].stringValue() != title) continue;
                navigation->popToRootViewControllerAnimated(false);
                driver.settle();
                if (centre->listArray() != *segments[s].array()) {
                    if (!driver.tap(centre->segView()->btnArray().at(s))) return ::testing::AssertionFailure();
                    advance(1);
                }
                ui::View::runDisplayPass();
                for (const auto& cell : driver.findAllOf<AppListCell>()) {
                    for (const auto& tile : cell->itemsArray()) {
                        if (tile->isHidden() || tile->tag() != int(t)) continue;
                        if (!driver.tap(tile)) return ::testing::AssertionFailure() << driver.lastError();
                        advance(1);
                        return ::testing::AssertionSuccess();
                    }
                }
                return ::testing::AssertionFailure() << "not shown: " << title << "\n" << driver.screenText();
            }
        }
        return ::testing::AssertionFailure() << "no tile " << title;
    }
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
};

TEST_F(Vouchers, CtripVoucherRowBuysOneAndOrdersCoverSevenDays) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTitled("携程旅行券"));
    ASSERT_TRUE(waitFor([&] { return sent("quqigetproductno") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("quqigetproductno", {{"platform", "iphone"}, {"productType", "CTRIP"}}));
    EXPECT_TRUE(driver.isVisible("每张100元")) << driver.screenText();
    ASSERT_TRUE(driver.selectRow("携程旅行券200元")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0007000001"},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "20000"},
                                               {"orderDesc", "CTRIP0200"},
                                               {"orderRemark", "CTRIP"}}));
    chooseWay("账户支付");
    accountWay();
    resultToRoot();

    ASSERT_TRUE(openTitled("携程旅行券"));
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.tap("订单")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("QuqiGetHisRecords") == 1 && driver.overlays().empty(); }));
    auto list = top<TicketOrderListViewController>();
    ASSERT_TRUE(list);
    const fnd::Date now = fnd::Clock::date();
    const auto day = [](fnd::Date d) { return fnd::DateFormatter::posix("yyyyMMdd").format(d); };
    EXPECT_TRUE(expectRequest("QuqiGetHisRecords", {{"mobileNo", kMobileNo},
                                                    {"beginDate", day(fnd::Date{now.secondsSince1970 - 604800})},
                                                    {"endDate", day(now)},
                                                    {"productType", "CTRIP"}}));
    ASSERT_EQ(list->listArray.size(), 1u);
    EXPECT_TRUE(driver.isVisible("200.00元")) << driver.screenText();
    EXPECT_EQ(voucher::password(list->listArray[0]["cardPass"].stringValue()).size(), 10u);
}

TEST_F(Vouchers, UnknownTypeShowsAWrongParameterAndSendsNothing) {
    auto screen = fnd::make<TicketBuyViewController>();
    screen->setMenuItem(fnd::Value{{"type", "5"}, {"title", "x"}});
    navigation->pushViewController(screen, false);
    driver.settle();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"参数有误"});
    advance(1);
    EXPECT_EQ(sent("quqigetproductno"), 0u);
    EXPECT_EQ(navigation->topViewController(), centre);
}

TEST_F(Vouchers, OrderListPickerBoundsAreOneDayApart) {
    auto list = fnd::make<TicketOrderListViewController>();
    list->setTicketType("JD");
    navigation->pushViewController(list, false);
    advance(1);
    list->startBtn->setTitle(std::string("2015-06-03"));
    list->endBtn->setTitle(std::string("2015-06-10"));
    const auto fmt = fnd::DateFormatter::posix("yyyy-MM-dd");
    list->showPickerView(TicketOrderListViewController::kStartTag);
    auto picker = driver.findOf<DatePickerView>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(list->datePickerViewMinDate(*picker), std::nullopt);
    EXPECT_EQ(fmt.format(*list->datePickerViewMaxDate(*picker)), "2015-06-09");
    list->showPickerView(TicketOrderListViewController::kEndTag);
    EXPECT_EQ(fmt.format(*list->datePickerViewMinDate(*picker)), "2015-06-04");
    EXPECT_EQ(list->datePickerViewMaxDate(*picker), std::nullopt);
}

TEST_F(Vouchers, JdCardsPaidFromTheAccountEndOnTheirDetailThenTheRoot) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTitled("京东E卡"));
    EXPECT_EQ(driver.title(), "京东E卡");
    ASSERT_TRUE(driver.tap("购买购物卡")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMDetailProduct") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("OFKMDetailProduct", {{"cardid", "6523"}}));
    ASSERT_TRUE(driver.selectRow("京东E卡100元")) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.type("请输入卡数量（1-5个）", "2")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认购买【京东E卡100元】吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0012000001"}, {"orderAmt", "19900"}}));
    chooseWay("账户支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword)) << driver.lastError();
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
    ASSERT_TRUE(account);
    ASSERT_TRUE(driver.tap(account->smsButton->button())) << driver.lastError();
    advance(2);
    ASSERT_TRUE(driver.type("请输入短信验证码", kSmsCode)) << driver.lastError();
    ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderDetailInfo") == 1 && driver.overlays().empty(); }))
        << driver.screenText();
    EXPECT_TRUE(expectRequest("DravikAcctPay", {{"blesstype", "6523#652301#2"}}));
    auto detail = top<ShoppingCardRecordDetailViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->cards.size(), 2u);
    EXPECT_TRUE(alertTexts().empty());
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);

    // The purchase is among the records, and its detail goes back to the list.
    ASSERT_TRUE(openTitled("京东E卡"));
    ASSERT_TRUE(driver.tap("购买记录")) << driver.lastError();
    ASSERT_TRUE(driver.tap("查询")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderInfo") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("OFKMOrderInfo", {{"productType", "6523"}}));
    ASSERT_TRUE(driver.selectRow("京东E卡100元  数量:2")) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderDetailInfo") == 2 && driver.overlays().empty(); }));
    auto list = navigation->viewControllers().at(navigation->viewControllers().size() - 2);
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(navigation->topViewController(), list);
}

TEST_F(Vouchers, CtripChooserStoresTheChosenKind) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTitled("携程礼品卡"));
    ASSERT_TRUE(driver.tap("购买购物卡")) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.tap("携程礼品卡任我行")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMDetailProduct") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("OFKMDetailProduct", {{"cardid", "6520"}}));
    EXPECT_EQ(driver.title(), "携程礼品卡任我行");
}

}  // namespace
