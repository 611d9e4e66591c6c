// The plane road in the launched application against the simulator's flights: from the "机票" tile through
// both airports, a day, the paged flight list and a cabin, four passengers and a contact from the plane
// passenger list, the order and its payment by card; then the order in the history and its detail.
#include <gtest/gtest.h>

#include "features/travel/tests/PlaneWorld.h"
#include "payment/RequestOrderViewController.h"

namespace {

// Buys one order from end to end in a single test, where each step starts from the screen the step
// before left, so the steps cannot be reordered. The number of requests sent is read before an
// action and handed to the wait after it, which tells the new request from earlier ones of the
// same name. The chosen flight and the order number come from the simulator; they are read from
// the application once and compared with the later requests and screens.
class PlaneRoad : public PlaneWorld {};

TEST_F(PlaneRoad, FromTheTileToThePaidOrderAndBackInTheHistory) {
    NEEDS_VIRTUAL_TIME();
    // Five people, one more than an order takes, so that 陈伟 can be refused below. The phone of 郑建国
    // returns in the contact text of the order.
    serveBook(std::make_shared<fnd::Array>(fnd::Array{
        passenger("1", "林晓雯"), passenger("2", "郑建国", "13733334444", "男", "310104198511203417"),
        passenger("3", "王芳", "13600001111", "女", "440301199912120021"),
        passenger("4", "刘洋", "13600002222", "男", "320102198807070035"),
        passenger("5", "陈伟", "13712345678", "男", "110101199001011234")}));
    auto form = openPlaneForm();
    ASSERT_TRUE(form);
    chooseAirport(PlaneViewController::kStartPrompt, "pe", "佩洛机场");
    // The departure is chosen again as the arrival, which only raises the alert; the arrival is
    // then chosen a second time with another airport.
    chooseAirport(PlaneViewController::kEndPrompt, "Pelluo", "佩洛机场");
    EXPECT_EQ(alertTexts(), (Texts{"友情提示/出发地与目的地不可以相同"}));
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    chooseAirport(PlaneViewController::kEndPrompt, "lwn", "岚湾机场");
    chooseDay("2026-12-20");

    size_t before = sent(plane::kFlightQuery);
    ASSERT_TRUE(driver.tap("搜索"));
    answered(plane::kFlightQuery, before);
    auto list = top<AirListViewController>();
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_TRUE(expectRequest(plane::kFlightQuery, {{"dep", "PLU"}, {"arr", "LWN"}, {"date", "2026-12-20"}, {"page", "1"}}));
    // The size is copied because the same array grows when page 2 arrives. More than zero also
    // makes the later read of listArray[0] valid.
    const size_t firstPage = list->listArray.size();
    ASSERT_GT(firstPage, 0u);
    before = sent(plane::kFlightQuery);
    ASSERT_TRUE(driver.pullToLoadMore());
    answered(plane::kFlightQuery, before);
    EXPECT_TRUE(expectRequest(plane::kFlightQuery, {{"page", "2"}}));
    EXPECT_GT(list->listArray.size(), firstPage);
    // The first flight is still open after the second page, so the cabin selected next belongs to
    // listArray[0].
    EXPECT_EQ(list->openSection, 0);

    ASSERT_TRUE(driver.selectRow("仓位：经济舱")) << driver.lastError();
    advance(1);
    auto order = top<PlaneDetailViewController>();
    ASSERT_TRUE(order) << driver.screenText();
    const fnd::Value info(order->infoDic);
    EXPECT_EQ(info["FLIGHT"], list->listArray[0]["FLIGHT"]);
    EXPECT_EQ(info["SEAT"].stringValue(), "经济舱");

    // Opens the passenger list by the add button for a passenger, or by the contact row, which
    // shows 测试用户 until another contact is chosen. Either way the same order screen must be on top
    // again. It returns nothing because ASSERT_* needs a void function, and a failure leaves the
    // lambda alone.
    const auto fromList = [&](const std::string& name, bool passengerRow) {
        const size_t fetches = sent(train::kHistoryLinkMan);
        if (passengerRow) {
            ASSERT_TRUE(driver.tap("添加乘机人")) << driver.lastError();
        } else {
            ASSERT_TRUE(driver.selectRow("测试用户")) << driver.lastError();
        }
        answered(train::kHistoryLinkMan, fetches);
        ASSERT_TRUE(driver.selectRow(name)) << driver.lastError();
        advance(1);
        ASSERT_EQ(navigation->topViewController(), order);
    };
    for (const char* name : {"林晓雯", "郑建国", "王芳", "刘洋"}) fromList(name, true);
    fromList("陈伟", true);
    ASSERT_TRUE(shows(plane::kTooManyPassengers));
    quiet();
    // 郑建国 is already a passenger; as the contact he must not change the four names.
    fromList("郑建国", false);
    EXPECT_EQ(names(order->passengerArray), (Texts{"林晓雯", "郑建国", "王芳", "刘洋"}));

    ASSERT_TRUE(driver.tap("提 交"));
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest(plane::kMakeOrder,
                              {{"mobileNo", kMobileNo},
                               {"flight_info", plane::flightInfoText(info)},
                               {"seat_info", plane::seatInfoText(info)},
                               {"contactInfo", "郑建国|13733334444"},
                               {"passenageInfo", plane::passengersText(order->passengerArray, info)},
                               {"expInfo", "0|||||"}}));
    // Each passenger pays the sale price, both fees and the insurance (20 yuan).
    const Money::Fen each = *plane::amountFen(info["PRICE_SALE"].stringValue()) + 12000 + 5000 + 2000;
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderDesc;
    EXPECT_TRUE(orderId.starts_with("A")) << orderId;
    // The amount is in fen for the whole order: a sale price of 560 yuan would give 56000 + 12000
    // + 5000 + 2000 = 75000 for each passenger and 300000 for four.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", plane::kPlaneMerchant},
                                               {"productId", "0000000000"},
                                               {"orderAmt", std::to_string(4 * each)},
                                               {"orderDesc", orderId},
                                               {"orderRemark", kMobileNo}}));
    EXPECT_EQ(offeredWays(), (Texts{"刷卡支付", "账户支付"}));
    chooseWay("刷卡支付");
    cardWay();
    resultToRoot();

    // The history of today holds the order; its detail lists the four passengers.
    ASSERT_TRUE(openPlaneForm());
    ASSERT_TRUE(driver.tap("我的订单"));
    advance(1);
    before = sent(plane::kOrderQuery);
    ASSERT_TRUE(driver.selectRow("查 询"));
    answered(plane::kOrderQuery, before);
    auto orders = top<PlaneOrderListViewController>();
    ASSERT_TRUE(orders);
    // The range is left as the form opens it, so the order just paid is the one entry expected.
    ASSERT_EQ(orders->listArray.size(), 1u);
    EXPECT_EQ(orders->listArray[0]["ORDERID"].stringValue(), orderId);
    before = sent(plane::kOrderDetailQuery);
    ASSERT_TRUE(driver.selectRow(plane::airName(info["FLIGHT"].stringValue()))) << driver.lastError();
    answered(plane::kOrderDetailQuery, before);
    auto detail = top<PlaneOrderDetailViewController>();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(expectRequest(plane::kOrderDetailQuery, {{"orderId", orderId}}));
    EXPECT_EQ(detail->listArray.size(), 4u);
    // The same 120 yuan that went into the amount above as 12000 fen.
    EXPECT_EQ(detail->ranyouLabel->text(), "燃油费：120元");
}

}  // namespace
