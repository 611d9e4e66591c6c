// The e-voucher and shopping-card screens: their rules as tables, and the roads through the launched
// application against the simulator.
#include <gtest/gtest.h>

#include <limits>

#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordListViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRules.h"
#include "features/life/TicketBuyViewController/TicketBuyViewController.h"
#include "features/life/TicketBuyViewController/TicketOrderListViewController.h"
#include "features/life/TicketBuyViewController/VoucherText.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/LayoutRegistry.h"
#include "sim/backend/FeatureHandlers.h"

namespace {

// Checks the partner code and the help key separately for each type, because the two do not go
// together: type 3 has the code "YHD" but no help key, while 0, 5 and -1 have neither.
TEST(VoucherText, PartnersByTileType) {
    struct Case {
        long long type;
        const char* code;
        const char* help;
    };
    const Case kCases[] = {{0, "", ""},    {1, "JD", "jdCard"},           {2, "TC", "TmCoupons"},
                           {3, "YHD", ""}, {4, "CTRIP", "CtripWindTook"}, {5, "", ""},
                           {-1, "", ""}};
    for (const auto& c : kCases) {
        EXPECT_EQ(voucher::partnerCode(c.type), c.code) << c.type;
        EXPECT_EQ(voucher::partnerHelpKey(c.type), c.help) << c.type;
    }
}

TEST(VoucherText, PasswordsDatesAndTimes) {
    EXPECT_EQ(voucher::password("MTVjKQF3Ssc0RC=="), "1234567890");
    // A text that gives no password yields an empty result, not the part that could be read. The
    // space inside "MTIz NDU2" is enough for that, so blanks are not skipped.
    for (const char* bad : {"not base64!", "MTIz NDU2", "AAEC", "gA=="}) EXPECT_EQ(voucher::password(bad), "") << bad;
    struct Day {
        const char* in;
        const char* out;
    };
    // The eight digits must form a real calendar day: 29 February passes in the leap year 2016 and
    // fails in 2015, and month 13 fails. Seven digits, or a date that already has dashes, give an
    // empty text too.
    for (const auto& d : {Day{"20150605", "2015-06-05"}, Day{"20160229", "2016-02-29"}, Day{"20150229", ""},
                          Day{"20151301", ""}, Day{"2015065", ""}, Day{"2015-6-5", ""}, Day{"", ""}}) {
        EXPECT_EQ(voucher::dayText(d.in), d.out) << d.in;
    }
    // The last time accepted here is 23:59:59; "240000" is not read as midnight. Four digits
    // without seconds and a letter among the digits both give an empty text.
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
    // The rows fix the order of the checks. With amounts "1-5" and 3 in stock, "6" breaks both
    // limits and gets the range message, while "4" is in range and gets the stock message. A
    // single amount "2" accepts 2 but refuses 3 even with 9 in stock, and empty amounts refuse
    // even 1.
    const Case kCases[] = {
        {"", "1-5", "3", "请输入购物卡个数!"},
        {"0", "1-5", "3", "请输入正确的购物卡个数!"},
        {"6", "1-5", "3", "请输入正确的购物卡个数!"},
        {"4", "1-5", "3", "购物个数不能超过库存"},
        {"3", "1-5", "3", ""},
        {"03", "1-5", "3", ""},
        {"2", "2", "9", ""},
        {"3", "2", "9", "请输入正确的购物卡个数!"},
        {"1", "", "9", "请输入正确的购物卡个数!"},
        // Digits only: a text that merely starts with a count in range is no count.
        {"1.5", "1-5", "3", "请输入正确的购物卡个数!"},
        {"2abc", "1-5", "3", "请输入正确的购物卡个数!"},
        {"+2", "1-5", "3", "请输入正确的购物卡个数!"},
        {" 2", "1-5", "3", "请输入正确的购物卡个数!"},
        {"２", "1-5", "3", "请输入正确的购物卡个数!"},  // a full-width digit
    };
    for (const auto& c : kCases) {
        // No refusal comes back as an empty optional, which value_or turns into the "" that marks
        // a passing row.
        const auto refusal = shoppingcard::countRefusal(c.count, c.amounts, c.innum);
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.count << " of " << c.amounts;
    }
}

TEST(ShoppingCardRules, OrderAmountFromAgentPrice) {
    struct Case {
        const char* price;
        long long count;
        std::optional<Money::Fen> fen;
    };
    // Prices are in yuan and results in fen, so "99.50" times 2 is 19900. The price
    // 92233720368547758 makes 9223372036854775800 fen, just below the signed 64-bit maximum, and
    // doubling it overflows, so the result must be nullopt and not a wrapped number. Negative
    // prices, negative counts and a price with a unit behind it are refused the same way.
    const Case kCases[] = {
        {"1,000", 2, 200000},
        {"99.50", 2, 19900},
        {"100", 3, 30000},
        {"19.999", 1, 1999},
        {"0.015", 3, 4},  // the fraction of a fen dropped once, at the end, not from the unit price first
        {"", 2, std::nullopt},
        {"-5", 2, std::nullopt},
        {"5元", 2, std::nullopt},
        {"92233720368547758", 2, std::nullopt},
        {"10", -1, std::nullopt},
        {"10", std::numeric_limits<long long>::min(), std::nullopt},
        // A count text below the range reads as the most negative count.
        {"1", shoppingcard::integerValue("-99999999999999999999"), std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(shoppingcard::orderFen(c.price, c.count), c.fen) << c.price;
}

// Adds to the shared world a way to open a menu tile by its title and a typed look at the top
// screen. The tests below use both to walk from the home menu into a purchase.
class Vouchers : public FeatureWorld {
protected:
    // Taps the home-menu tile with that title (several tiles share a class).
    ::testing::AssertionResult openTitled(const std::string& title) {
        // The title is looked up in the same AppList property list whose segments the menu shows,
        // which gives the segment index s and the tile index t needed for the taps.
        const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
        for (size_t s = 0; s < segments.count(); ++s) {
            for (size_t t = 0; t < segments[s].count(); ++t) {
                if (segments[s][t]["title"].stringValue() != title) continue;
                // Going back to the root first lets a test call this from any depth, for example
                // while a payment screen is still open from the round before.
                navigation->popToRootViewControllerAnimated(false);
                driver.settle();
                // The segment button is tapped only when another segment is showing, and the
                // second that follows gives the menu time to change.
                if (centre->listArray() != *segments[s].array()) {
                    if (!driver.tap(centre->segView()->btnArray().at(s))) return ::testing::AssertionFailure();
                    advance(1);
                }
                // Runs a display pass before the cells are searched, so that the search works on
                // the tiles of the segment just chosen.
                ui::View::runDisplayPass();
                for (const auto& cell : driver.findAllOf<AppListCell>()) {
                    for (const auto& tile : cell->itemsArray()) {
                        // A tile's tag is its index within the segment. Hidden tiles are passed
                        // over, since their tag may match without there being anything to tap.
                        if (tile->isHidden() || tile->tag() != int(t)) continue;
                        if (!driver.tap(tile)) return ::testing::AssertionFailure() << driver.lastError();
                        advance(1);
                        return ::testing::AssertionSuccess();
                    }
                }
                // The title exists but no visible tile carries its index. The search ends here,
                // without trying a later segment with the same title, and the screen text goes
                // into the message.
                return ::testing::AssertionFailure() << "not shown: " << title << "\n" << driver.screenText();
            }
        }
        return ::testing::AssertionFailure() << "no tile " << title;
    }
    template <class T>
    std::shared_ptr<T> top() {
        // Gives null when the top screen is of another class, so callers assert the pointer before
        // they use it.
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
};

TEST_F(Vouchers, CtripVoucherRowBuysOneAndOrdersCoverSevenDays) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTitled("携程旅行券"));
    // Waiting for the request alone would be too early: the overlay must be gone as well before
    // the rows are read or tapped.
    ASSERT_TRUE(waitFor([&] { return sent("quqigetproductno") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("quqigetproductno", {{"platform", "iphone"}, {"productType", "CTRIP"}}));
    EXPECT_TRUE(driver.isVisible("每张100元")) << driver.screenText();
    ASSERT_TRUE(driver.selectRow("携程旅行券200元")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    // The row of 200元 is ordered as 20000 fen, and the order's description joins the partner code
    // to the face value in four digits, "CTRIP0200".
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0007000001"},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "20000"},
                                               {"orderDesc", "CTRIP0200"},
                                               {"orderRemark", "CTRIP"}}));
    chooseWay("账户支付");
    accountWay();
    resultToRoot();

    // The purchase has ended at the root, so the voucher screen is opened afresh to reach its
    // orders.
    ASSERT_TRUE(openTitled("携程旅行券"));
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.tap("订单")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("QuqiGetHisRecords") == 1 && driver.overlays().empty(); }));
    auto list = top<TicketOrderListViewController>();
    ASSERT_TRUE(list);
    const fnd::Date now = fnd::Clock::date();
    const auto day = [](fnd::Date d) { return fnd::DateFormatter::posix("yyyyMMdd").format(d); };
    // 604800 seconds are seven days of 86400, so an order list opened on 10 June asks from 3 June
    // to 10 June, with both dates sent as yyyyMMdd.
    EXPECT_TRUE(expectRequest("QuqiGetHisRecords", {{"mobileNo", kMobileNo},
                                                    {"beginDate", day(fnd::Date{now.secondsSince1970 - 604800})},
                                                    {"endDate", day(now)},
                                                    {"productType", "CTRIP"}}));
    // The one order listed is the purchase made above, at 200.00元. Its cardPass is stored encoded
    // and must decode to ten characters; an unreadable one would have size 0.
    ASSERT_EQ(list->listArray.size(), 1u);
    EXPECT_TRUE(driver.isVisible("200.00元")) << driver.screenText();
    EXPECT_EQ(voucher::password(list->listArray[0]["cardPass"].stringValue()).size(), 10u);
}

TEST_F(Vouchers, UnknownTypeShowsAWrongParameterAndSendsNothing) {
    auto screen = fnd::make<TicketBuyViewController>();
    // Type 5 has no partner code, as the first table shows, so there is no product type to ask
    // for.
    screen->setMenuItem(fnd::Value{{"type", "5"}, {"title", "x"}});
    navigation->pushViewController(screen, false);
    driver.settle();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"参数有误"});
    // Within this second the screen leaves by itself: the menu is on top again, and no product
    // request has gone out.
    advance(1);
    EXPECT_EQ(sent("quqigetproductno"), 0u);
    EXPECT_EQ(navigation->topViewController(), centre);
}

TEST_F(Vouchers, OrderListPickerBoundsAreOneDayApart) {
    auto list = fnd::make<TicketOrderListViewController>();
    list->setTicketType("JD");
    navigation->pushViewController(list, false);
    advance(1);
    // The button titles hold the chosen dates, and the picker's bounds are worked out from them,
    // so they are set before the picker is shown.
    list->startBtn->setTitle(std::string("2015-06-03"));
    list->endBtn->setTitle(std::string("2015-06-10"));
    const auto fmt = fnd::DateFormatter::posix("yyyy-MM-dd");
    list->showPickerView(TicketOrderListViewController::kStartTag);
    auto picker = driver.findOf<DatePickerView>();
    ASSERT_TRUE(picker);
    // While the start date is being picked only the end date limits it: no lower bound, and at the
    // latest the day before 10 June.
    EXPECT_EQ(list->datePickerViewMinDate(*picker), std::nullopt);
    EXPECT_EQ(fmt.format(*list->datePickerViewMaxDate(*picker)), "2015-06-09");
    // The same picker now serves the end date and the bounds swap sides: the earliest day is the
    // one after 3 June, and there is no upper bound.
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
    // The number of cards is not part of the question; alertTexts joins title and message with a
    // slash.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认购买【京东E卡100元】吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    // Two cards of 100元 are charged 19900 fen, not 20000: the order is reckoned from the agent
    // price of 99.50, not from the face value.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0012000001"}, {"orderAmt", "19900"}}));
    chooseWay("账户支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword)) << driver.lastError();
    // The cast reaches the screen's own SMS button, which is tapped through the pointer and not by
    // a caption. The code is typed only after that tap and a wait of two seconds.
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
    ASSERT_TRUE(account);
    ASSERT_TRUE(driver.tap(account->smsButton->button())) << driver.lastError();
    advance(2);
    ASSERT_TRUE(driver.type("请输入短信验证码", kSmsCode)) << driver.lastError();
    ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
    // The detail request follows the payment without a further tap, so waiting for it also shows
    // that the purchase went through.
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderDetailInfo") == 1 && driver.overlays().empty(); }))
        << driver.screenText();
    // The text sent with the payment starts with the card id 6523 asked for earlier and ends with
    // the count 2, joined by "#".
    EXPECT_TRUE(expectRequest("DravikAcctPay", {{"blesstype", "6523#652301#2"}}));
    auto detail = top<ShoppingCardRecordDetailViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->cards.size(), 2u);
    EXPECT_TRUE(alertTexts().empty());
    // Going back from the detail after a purchase leads straight to the menu and not to the
    // payment screens that came before it.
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
    // The count is cumulative: the first detail request came from the purchase, so opening the
    // record must make it 2.
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderDetailInfo") == 2 && driver.overlays().empty(); }));
    // The screen just below the detail is remembered before going back, so that the last check
    // compares the very same object.
    auto list = navigation->viewControllers().at(navigation->viewControllers().size() - 2);
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(navigation->topViewController(), list);
}

// A unit price times a count is computed exactly and the fraction of a fen dropped once, at the end; a price
// that is no amount is refused before any request.
TEST_F(Vouchers, ShoppingCardPriceTimesCountIsChargedExactly) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* agentprice;
        const char* count;
        const char* orderAmt;  // empty: refused with "订单金额有误"
    };
    // Each row is one card in the list. 1.005 times 2 is 2.01 yuan, or 201 fen, where cutting the
    // price first would give 200. 5000000 times 5 makes 2500000000 fen, above the 32-bit maximum
    // of 2147483647, and is refused.
    const Case kCases[] = {
        {"0.015", "3", "4"},  // 4.5 fen; the price cut to the fen first would have charged 3
        {"0.01", "1", "1"},
        {"1.10", "3", "330"},
        {"12.30", "2", "2460"},
        {"0.1", "3", "30"},
        {"99999.99", "5", "49999995"},
        {"1,000", "2", "200000"},
        {"1.005", "2", "201"},
        {"-5", "1", ""},
        {"12abc", "1", ""},
        {"1e3", "1", ""},
        {"", "1", ""},
        {"5000000", "5", ""},  // beyond the order's 32-bit amount
    };
    // The amounts "1-5" and a stock of 20 let every count in the table through, so only the price
    // decides whether an order is sent. The index in the name ties each row on screen to its case.
    fnd::Array cards;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        cards.push_back(fnd::Value{{"cardname", "测试卡" + std::to_string(i)},
                                   {"amounts", "1-5"},
                                   {"cardid", "C" + std::to_string(i)},
                                   {"agentprice", kCases[i].agentprice},
                                   {"innum", "20"}});
    }
    // The fixture has to be in place before the tile is opened, because the cards are requested on
    // the way into the list.
    sim::installFixtures(
        *backend, fnd::Value{{"replies", fnd::Value{{"OFKMDetailProduct",
                                                     fnd::Value{{"form", "data"},
                                                                {"payload", fnd::Value{{"retcode", "1"},
                                                                                       {"err_msg", ""},
                                                                                       {"ret_cardinfos", cards}}}}}}}});
    ASSERT_TRUE(openTitled("京东E卡"));
    ASSERT_TRUE(driver.tap("购买购物卡")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMDetailProduct") == 1 && driver.overlays().empty(); }));
    // Kept so that every round can return to this list whichever screen it ended on.
    const auto list = navigation->topViewController();
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(std::string(c.agentprice) + " x " + c.count);
        ASSERT_TRUE(driver.selectRow("测试卡" + std::to_string(i))) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.type("请输入卡数量（1-5个）", c.count)) << driver.lastError();
        // Counted before "确定", which sends the order: the simulator may answer it before the press returns.
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
        // An empty orderAmt marks a refused case. For the others the count taken before the press
        // tells the helper which order is the new one.
        if (*c.orderAmt) {
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
        } else {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"订单金额有误"});
            // Three seconds pass before the count is compared, so an order sent late would be
            // noticed too.
            advance(3);
            EXPECT_EQ(sent("RequestOrder"), before);
        }
        navigation->popToViewController(list, false);
        driver.settle();
    }
}

TEST_F(Vouchers, CtripChooserStoresTheChosenKind) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTitled("携程礼品卡"));
    ASSERT_TRUE(driver.tap("购买购物卡")) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.tap("携程礼品卡任我行")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("OFKMDetailProduct") == 1 && driver.overlays().empty(); }));
    // The kind tapped in the chooser decides both the card id requested, 6520, and the title of
    // the screen that follows.
    EXPECT_TRUE(expectRequest("OFKMDetailProduct", {{"cardid", "6520"}}));
    EXPECT_EQ(driver.title(), "携程礼品卡任我行");
}

}  // namespace

namespace {

// Builds a successful reply whose body is the given JSON text, so that a test can set the inner
// code and records itself.
sim::BackendReply jsonReply(const std::string& name, const std::string& json) {
    sim::BackendReply reply = sim::BackendReply::success(name);
    reply.rawJsonData(json);
    return reply;
}

TEST_F(Vouchers, VoucherPricesBecomeFenExactly) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* tile;
        const char* row;
        const char* detail;
        const char* fen;
    };
    // 19.99 is the telling price: multiplied by 100 in binary floating point it falls just short
    // of 1999, and cutting it would charge 1998 fen.
    const Case kCases[] = {{"京东电子券", "京东电子券50元", "每张50元", "5000"},
                           {"京东电子券", "京东电子券99.5元", "每张99.5元", "9950"},
                           {"1号店电子券", "1号店电子券19.99元", "每张19.99元", "1999"}};
    for (const auto& c : kCases) {
        ASSERT_TRUE(openTitled(c.tile));
        // Waits for the row itself and not for a number of requests, since their count keeps
        // growing from one round to the next.
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() && driver.isVisible(c.row); })) << c.row;
        EXPECT_TRUE(driver.isVisible(c.detail)) << c.detail;
        ASSERT_TRUE(driver.selectRow(c.row)) << driver.lastError();
        ASSERT_TRUE(paymentScreen());
        EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0007000001"}, {"orderAmt", c.fen}})) << c.row;
    }
    // The last round opened the 1号店 tile, whose product type is YHD.
    EXPECT_TRUE(expectRequest("quqigetproductno", {{"productType", "YHD"}}));
}

TEST_F(Vouchers, VoucherOrdersRefusalKeepsTheRows) {
    NEEDS_VIRTUAL_TIME();
    // Two replies are queued for the same request and used in order: the first query gets one
    // record, the second a refusal with code "01".
    backend->script("QuqiGetHisRecords",
                    sim::ScriptedReply::of(
                        jsonReply("QuqiGetHisRecords", "{}")
                            .jsonData(fnd::Value{{"code", "00"},
                                                 {"records", fnd::Array{fnd::Value{{"bizTrackNo", "T1"},
                                                                                   {"amount", "50"},
                                                                                   {"cardNo", "8800123"},
                                                                                   {"cardPass", "MTVjKQF3Ssc0RC=="},
                                                                                   {"ysdate", "20150605"},
                                                                                   {"ystime", "093005"}}}}})));
    backend->script(
        "QuqiGetHisRecords",
        sim::ScriptedReply::of(
            sim::BackendReply::success("QuqiGetHisRecords").jsonData(fnd::Value{{"code", "01"}, {"msg", "查询失败"}})));
    auto list = fnd::make<TicketOrderListViewController>();
    list->setTicketType("JD");
    navigation->pushViewController(list, false);
    // The screen queries by itself when it opens, so the first reply is used up without a tap on
    // "查询".
    ASSERT_TRUE(waitFor([&] { return list->listArray.size() == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(driver.isVisible("密码：1234567890")) << driver.screenText();
    // The line joins ysdate and ystime, "20150605" and "093005", after each has been given its
    // separators.
    EXPECT_TRUE(driver.isVisible("订单时间：2015-06-05 09:30:05"));
    ASSERT_TRUE(driver.tap("查询")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("QuqiGetHisRecords") == 2; }));
    advance(0.5);
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"查询失败"});
    // The refused second query shows its message but must leave the row from the first in place.
    EXPECT_EQ(list->listArray.size(), 1u);
}

TEST_F(Vouchers, RecordFormChecksItsDatesAndTheDetailSucceedsOnlyWithItsCode) {
    NEEDS_VIRTUAL_TIME();
    fnd::UserDefaults::standard().setObject(fnd::Value("京东E卡"), "shoppingCardType");
    auto form = std::dynamic_pointer_cast<ShoppingCardRecordViewController>(
        ui::LayoutRegistry::createScreen("ShoppingCardRecordViewController"));
    ASSERT_TRUE(form);
    navigation->pushViewController(form, false);
    advance(1);
    const fnd::Date now = fnd::Clock::date();
    const auto day = [](fnd::Date d) { return fnd::DateFormatter::posix("yyyy-MM-dd").format(d); };
    // The form starts with a range of 30 days, 2592000 seconds: on 10 June it would run from 11
    // May to 10 June.
    EXPECT_EQ(form->startDate->text(), day(fnd::Date{now.secondsSince1970 - 2592000}));
    EXPECT_EQ(form->endDate->text(), day(now));
    struct Case {
        const char* start;
        const char* end;
        const char* message;
    };
    // An empty date and an end one day before the start are each stopped by the form with a
    // message of their own.
    for (const auto& c :
         {Case{"", "2015-06-10", "请选择日期"}, Case{"2015-06-10", "2015-06-09", "结束日期不能早于开始日期"}}) {
        form->startDate->setText(c.start);
        form->endDate->setText(c.end);
        ASSERT_TRUE(driver.tap("查询")) << driver.lastError();
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message});
        // Lets the message disappear, so that the next round reads only its own overlay.
        advance(3);
    }
    EXPECT_EQ(sent("OFKMOrderInfo"), 0u);
    form->startDate->setText("2015-06-10");
    form->endDate->setText("2015-06-10");  // the same day is allowed
    ASSERT_TRUE(driver.tap("查询"));
    ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderInfo") == 1 && driver.overlays().empty(); }));
    // The fields show dashes, but the request carries the dates as plain digits.
    EXPECT_TRUE(expectRequest("OFKMOrderInfo", {{"starttime", "20150610"}, {"endtime", "20150610"}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<ShoppingCardRecordListViewController>(navigation->topViewController()));

    struct Detail {
        const char* code;
        size_t cards;
    };
    // All three replies carry the same record, so the code alone decides: "00" shows the card,
    // while "0000" and "01" show none and bring up the reply's message.
    for (const auto& d : {Detail{"00", 1}, Detail{"0000", 0}, Detail{"01", 0}}) {
        // Clearing the scripts first leaves only this round's reply to be served.
        backend->clearScripts();
        backend->script("OFKMOrderDetailInfo",
                        sim::ScriptedReply::of(jsonReply("OFKMOrderDetailInfo",
                                                         std::string("{\"code\":\"") + d.code +
                                                             "\",\"msg\":\"无记录\",\"records\":[{\"cardno\":\"61\","
                                                             "\"cardpws\":\"p\",\"expiretime\":\"2029\"}]}")));
        auto detail = fnd::make<ShoppingCardRecordDetailViewController>();
        detail->setProduct(fnd::Value{{"bizTrackNo", "T1"}, {"ysdate", "20150610"}, {"ystime", "101010"}});
        // Counted before the push, because showing the screen is what sends the request.
        const size_t before = sent("OFKMOrderDetailInfo");
        navigation->pushViewController(detail, false);
        ASSERT_TRUE(waitFor([&] { return sent("OFKMOrderDetailInfo") == before + 1; }));
        advance(0.5);
        EXPECT_EQ(detail->cards.size(), d.cards) << d.code;
        if (!d.cards) {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"无记录"}) << d.code;
        }
        advance(3);
        navigation->popViewControllerAnimated(false);
    }
    // A key without its time sends nothing.
    auto shortKey = fnd::make<ShoppingCardRecordDetailViewController>();
    // The record lacks ystime, one of the three fields that the rounds above supplied, and the
    // "sign" given here does not make up for it.
    shortKey->setProduct(fnd::Value{{"bizTrackNo", "T1"}, {"ysdate", "20150610"}, {"sign", "pay"}});
    const size_t before = sent("OFKMOrderDetailInfo");
    navigation->pushViewController(shortKey, false);
    advance(1);
    EXPECT_EQ(sent("OFKMOrderDetailInfo"), before);
    EXPECT_TRUE(shortKey->cards.empty());
}

}  // namespace
