// The plane screens one by one in the launched application: the search form and the airport picker, the
// flight list with its opening flights and its paging, the order form with its passengers, and the order
// history from the range form to an order's detail.
#include <gtest/gtest.h>

#include "features/travel/tests/PlaneWorld.h"

namespace {

// Takes the plane screens one at a time, acting through the driver on visible texts and then
// comparing labels, the screen's own fields and the requests the backend recorded. Time is
// virtual, so a test advances it after an action before it looks at the next screen. Where a rule
// depends on the server's answer, the test first serves its own flights or scripts the reply. A
// request count read before an action shows afterwards whether that action sent something.
class PlaneScreens : public PlaneWorld {};

TEST_F(PlaneScreens, TheFormWantsBothAirportsAndADayAndNeverTheSameAirportTwice) {
    NEEDS_VIRTUAL_TIME();
    auto form = openPlaneForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "机票预订");
    // The fields are checked in a fixed order, departure, arrival, day, and each attempt names the
    // first one missing. The test fills them one by one and searches again after each.
    ASSERT_TRUE(driver.tap("搜索"));
    ASSERT_TRUE(shows(PlaneViewController::kStartPrompt));
    quiet();

    chooseAirport(PlaneViewController::kStartPrompt, "pel", "佩洛机场");
    EXPECT_EQ(form->startTextField->text(), "佩洛机场");
    EXPECT_EQ(form->startCode, "PLU");
    ASSERT_TRUE(driver.tap("搜索"));
    ASSERT_TRUE(shows(PlaneViewController::kEndPrompt));
    quiet();

    // The departure airport again as the arrival: refused, nothing changes.
    chooseAirport(PlaneViewController::kEndPrompt, "pel", "佩洛机场");
    EXPECT_EQ(alertTexts(), (Texts{"友情提示/出发地与目的地不可以相同"}));
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(form->endTextField->text(), "");
    EXPECT_EQ(form->endCode, "");
    chooseAirport(PlaneViewController::kEndPrompt, "lanw", "岚湾机场");
    // Nor can the ends be swapped by choosing the arrival as the departure.
    chooseAirport(PlaneViewController::kStartPrompt, "LWN", "岚湾机场");
    EXPECT_EQ(alertTexts(), (Texts{"友情提示/出发地与目的地不可以相同"}));
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    // Both codes are compared in one text, so neither end may have changed after the refusal.
    EXPECT_EQ(form->startCode + ">" + form->endCode, "PLU>LWN");
    ASSERT_TRUE(driver.tap("搜索"));
    ASSERT_TRUE(shows(PlaneViewController::kDatePrompt));
    quiet();

    // The date sheet starts at the moment it opens and has no end.
    const double opened = fnd::Clock::date().secondsSince1970;
    ASSERT_TRUE(tapField(PlaneViewController::kDatePrompt));
    advance(1);
    auto picker = driver.findOf<ui::DatePicker>();
    ASSERT_TRUE(picker);
    // Asserted because the optional date is dereferenced on the next lines.
    ASSERT_TRUE(picker->minimumDate());
    EXPECT_GE(picker->minimumDate()->secondsSince1970, opened);
    EXPECT_LE(picker->minimumDate()->secondsSince1970, fnd::Clock::date().secondsSince1970);
    EXPECT_FALSE(picker->maximumDate());
    // Cancelling must leave the day empty, although the picker already showed a date.
    ASSERT_TRUE(driver.tap("取消"));
    advance(1);
    EXPECT_EQ(form->dateTextField->text(), "");
    chooseDay("2026-12-20");
    EXPECT_EQ(form->dateTextField->text(), "2026-12-20");

    const size_t before = sent(plane::kFlightQuery);
    ASSERT_TRUE(driver.tap("搜索"));
    answered(plane::kFlightQuery, before);
    ASSERT_TRUE(top<AirListViewController>());
    EXPECT_EQ(driver.title(), "佩洛机场-岚湾机场");
    EXPECT_TRUE(expectRequest(plane::kFlightQuery, {{"dep", "PLU"}, {"arr", "LWN"},
                                                    {"date", "2026-12-20"}, {"page", "1"}}));
}

TEST_F(PlaneScreens, ThePickerNarrowsAsTheUserTypesAndIgnoresALoneSpace) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openPlaneForm());
    ASSERT_TRUE(tapField(PlaneViewController::kStartPrompt));
    advance(1);
    auto picker = top<AirportViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(driver.title(), "机场列表");
    // Reads the picker's list anew at each call, so the same lambda shows the list after every
    // change of the search text.
    const auto shown = [&] {
        Texts names;
        for (const auto& airport : picker->listArray) names.push_back(airport["APNAME"].stringValue());
        return names;
    };
    ASSERT_EQ(picker->listArray.size(), plane::loadAirports().size());
    EXPECT_EQ(shown().front(), "白鹭洲机场");  // Bailuzhou: the Latin names' order

    ASSERT_TRUE(driver.type(AirportViewController::kSearchPlaceholder, "pe"));
    EXPECT_EQ(shown(), (Texts{"佩岭机场", "佩洛机场", "朋诺机场", "溪和机场"}));  // Peiling, Pelluo, Pennuo; PEQ
    // The typed space is dropped and the text stays "pe"; kept, it would become part of the
    // search, where a space stands for itself.
    ASSERT_TRUE(driver.type(AirportViewController::kSearchPlaceholder, " "));
    EXPECT_EQ(picker->searchBar->text(), "pe");
    // The paste takes the place of the old text: "pelan'" would find no airport, while "lan'"
    // finds Lan'ao.
    ASSERT_TRUE(driver.paste(AirportViewController::kSearchPlaceholder, "lan'"));
    EXPECT_EQ(shown(), (Texts{"岚澳机场"}));
    ASSERT_TRUE(driver.paste(AirportViewController::kSearchPlaceholder, "pelluo x"));  // a space inside is kept
    EXPECT_EQ(picker->searchBar->text(), "pelluo x");
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(driver.clear(AirportViewController::kSearchPlaceholder));
    EXPECT_EQ(picker->listArray.size(), plane::loadAirports().size());
}

TEST_F(PlaneScreens, TheFirstFlightArrivesOpenAndAHeaderTapOpensOrClosesItsFlight) {
    NEEDS_VIRTUAL_TIME();
    // The third argument decides between direct and with a stop: "0" shows 直达, while "1" and "2"
    // both show 经停. The last flight has no cabins, which leaves its header with a bare "￥" and
    // gives it no rows to open. ZZ is a code without an airline name, so that number stands alone.
    serveFlights({flight("QY1001", "07:00", "0", {cabin("经济舱", "800", "560", ""), cabin("公务舱", "1600", "1500", "3")}),
                  flight("ZZ2002", "08:05", "1", {cabin("头等舱", "2400", "2100", "1")}),
                  flight("LZ3003", "09:10", "2", {})});
    auto list = openFlights();
    ASSERT_TRUE(list);
    // One count of rows per flight. Only the open flight shows its cabins, so a closed flight
    // counts 0 whatever it holds.
    EXPECT_EQ(openRows(*list), (std::vector<int>{2, 0, 0}));
    // Headers: the airline before the number, direct or with a stop, the first cabin's sale price.
    Texts headers;
    for (int s = 0; s < 3; ++s) {
        // The header is asked for directly and cast; the cast gives a null pointer for a view of
        // another type, which the assertion then catches.
        auto header = std::dynamic_pointer_cast<AirRouteHeaderCell>(list->tableViewViewForHeaderInSection(*list->tableView_(), s));
        ASSERT_TRUE(header);
        headers.push_back(header->startTimeLabel->text() + " " + header->airNameLabel->text() + " " +
                          header->remarkLabel->text() + " " + header->priceLabel->text());
    }
    EXPECT_EQ(headers, (Texts{"07:00 青云航空QY1001 直达 ￥560", "08:05 ZZ2002 经停 ￥2100", "09:10 澜洲航空LZ3003 经停 ￥"}));
    // Cabins: the standard price, the cabin, the seats left ("充足" for an empty count).
    Texts cabins;
    // Only the first flight is open, so the rows on the screen are its two cabins.
    for (const auto& row : driver.rows(list->tableView_())) cabins.push_back(fnd::text::join(row.texts, " "));
    EXPECT_EQ(cabins, (Texts{"￥800 仓位：经济舱 余票：充足", "￥1600 仓位：公务舱 余票：3"}));

    ASSERT_TRUE(driver.tap("青云航空QY1001"));
    // No open flight is -1, since 0 is the first one.
    EXPECT_EQ(list->openSection, -1);
    EXPECT_EQ(openRows(*list), (std::vector<int>{0, 0, 0}));
    ASSERT_TRUE(driver.tap("ZZ2002"));
    EXPECT_EQ(openRows(*list), (std::vector<int>{0, 1, 0}));
    ASSERT_TRUE(driver.tap("澜洲航空LZ3003"));  // no cabins: open, no rows, no scroll
    // The row counts are the same as with everything closed, so only openSection tells that this
    // flight is open.
    EXPECT_EQ(list->openSection, 2);
    EXPECT_EQ(openRows(*list), (std::vector<int>{0, 0, 0}));
    // A refresh keeps the open flight.
    const size_t before = sent(plane::kFlightQuery);
    ASSERT_TRUE(driver.pullToRefresh());
    answered(plane::kFlightQuery, before);
    EXPECT_EQ(list->openSection, 2);
    // The cabins of ZZ2002 were hidden when the third flight opened; it has to be opened again
    // before its cabin can be selected.
    ASSERT_TRUE(driver.tap("ZZ2002"));

    // A cabin opens the order form with the flight, the cabin, the query and the insurance.
    ASSERT_TRUE(driver.selectRow("仓位：头等舱")) << driver.lastError();
    advance(1);
    auto form = top<PlaneDetailViewController>();
    ASSERT_TRUE(form);
    const fnd::Value info(form->infoDic);
    // One text covers several sources: the number and times come from the flight, the day and
    // codes from the query, the airport names from the search form.
    EXPECT_EQ(plane::flightInfoText(info), "ZZ2002|YX-320|2026-12-20|PLU|LWN|佩洛机场|岚湾机场|08:05|23:59");
    EXPECT_EQ(plane::passengerText(passenger("1", "林晓雯"), info),
              "adu|林晓雯|二代身份证|110105199003071228||2100|2100|120|50|航空意外险-20-8|0|0|0|0");
}

TEST_F(PlaneScreens, APullUpAsksTheStoredPagePlusOneWhicheverWayTheServerCounts) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        int offset;      // "PAGE" is the page asked less this
        int totalPages;  // "TOTALPAGE"
        Texts asked;     // the pages asked by the first load and four pulls up
        int noMore;      // the pulls that showed "没有更多信息" instead
    };
    // With a page count, the next page asked is two above the PAGE in the reply: page 1 answered
    // with PAGE 0 leads to 2, answered with PAGE 1 to 3. Pulls stop asking once PAGE reaches the
    // total of 3. Without a count the second page is asked again at each pull. In each case the
    // requests after the first and the noMore pulls add up to the four pulls.
    const Case kCases[] = {
        {"counted from 0", 1, 3, {"1", "2", "3", "4"}, 1},  // every page, then one past the last
        {"counted from 1", 0, 3, {"1", "3"}, 3},            // page 2 is skipped
        {"no page count", 1, 0, {"1", "2", "2", "2", "2"}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        serveFlights({flight("QY1001", "07:00", "0", {cabin("经济舱", "800", "560", "")})}, c.totalPages, c.offset);
        // The backend keeps its requests from one case to the next; without this, the pages of the
        // case before would be counted in asked.
        backend->clearRequests();
        auto list = openFlights();
        ASSERT_TRUE(list);
        int noMore = 0;
        for (int pull = 0; pull < 4; ++pull) {
            const size_t before = sent(plane::kFlightQuery);
            ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
            advance(1);
            // An unchanged count after the pull means that no request went out, and then the
            // message must be the only text on the overlay. The comparison adds 1 or 0.
            if (sent(plane::kFlightQuery) == before) {
                noMore += overlayTexts() == Texts{"没有更多信息"};
            } else {
                answered(plane::kFlightQuery, before);
            }
            advance(2);
        }
        Texts asked;
        for (const auto& request : backend->requests()) {
            // A request without the field becomes an empty text, which matches no expected page
            // and so fails the comparison.
            if (request.name == plane::kFlightQuery) asked.push_back(request.field("page").value_or(""));
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(noMore, c.noMore);
        // The list of this case is taken off before the next case opens its own.
        navigation->popViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(PlaneScreens, TheOrderFormKeepsFourDifferentPassengersAndPaysTheServersAmount) {
    NEEDS_VIRTUAL_TIME();
    auto book = std::make_shared<fnd::Array>(fnd::Array{
        passenger("1", "林晓雯"), passenger("2", "郑建国", "13733334444"), passenger("3", "王芳", "13600001111"),
        passenger("4", "刘洋", "13600002222"), passenger("5", "陈伟", "13712345678")});
    serveBook(book);
    // The form gets its order information directly, without the flight list, so that each price is
    // known here.
    const fnd::Value info = json(
        R"({"startCity":"佩洛机场","endCity":"岚湾机场","DATE":"2026-12-20","GO_TIME":"07:00","TO_TIME":"09:10",)"
        R"("FLIGHT":"QY1001","PTYPE":"YX-320","DEP":"PLU","ARR":"LWN","SEAT":"经济舱","ZK":"75","PRICE_STAND":"800",)"
        R"("PRICE_SALE":"560","PRICE_COST":"548","JJ":"50","RY":"120","TEXT":"航空意外险","INSURE":"20","INSURE_COST":"8"})");
    auto form = push<PlaneDetailViewController>("PlaneDetailViewController",
                                                [&](PlaneDetailViewController& screen) { screen.setInfoDic(*info.dictionary()); });
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "订单详情");
    EXPECT_EQ(form->airNameLabel->text(), "青云航空QY1001");
    // The ticket label shows the standard price of 800 and not the sale price of 560, and the
    // insurance label the price of 20 and not the cost of 8.
    EXPECT_EQ(form->ticketPriceLabel->text() + form->seatLabel->text() + form->jijianLabel->text() +
                  form->ranyouLabel->text() + form->baoxianLabel->text(),
              "票价：800元仓位：经济舱基建费：50元燃油费：120元保险费：20元");
    EXPECT_EQ(driver.rows(form->tableView).at(0).text + "/" + driver.rows(form->tableView).at(0).detail,
              "测试用户/" + std::string(kMobileNo));
    ASSERT_TRUE(driver.tap("提 交"));
    ASSERT_TRUE(shows(plane::kNoPassenger));
    quiet();

    // The opener is the add button for a passenger, or the text of the contact row for a contact.
    // It is turned into a string for the comparison, because two character pointers would be
    // compared by address.
    const auto choose = [&](const std::string& name, const char* opener) {
        const size_t before = sent(train::kHistoryLinkMan);
        if (std::string(opener) == "添加乘机人") {
            ASSERT_TRUE(driver.tap(opener)) << driver.lastError();
        } else {
            ASSERT_TRUE(driver.selectRow(opener)) << driver.lastError();
        }
        answered(train::kHistoryLinkMan, before);
        ASSERT_TRUE(top<PassengerViewController>());
        ASSERT_TRUE(driver.selectRow(name)) << driver.lastError();
        advance(1);
        ASSERT_EQ(navigation->topViewController(), form);
    };
    // Five choices give four passengers, since 林晓雯 is chosen twice with the same record.
    for (const char* name : {"林晓雯", "郑建国", "林晓雯", "王芳", "刘洋"}) choose(name, "添加乘机人");
    EXPECT_TRUE(overlayTexts().empty());  // the same record again: nothing shown
    EXPECT_EQ(names(form->passengerArray), (Texts{"林晓雯", "郑建国", "王芳", "刘洋"}));
    choose("陈伟", "添加乘机人");
    ASSERT_TRUE(shows(plane::kTooManyPassengers));
    quiet();
    EXPECT_EQ(form->passengerArray.size(), 4u);
    // Removing one passenger makes room: 陈伟, refused just before, is now accepted and goes to the
    // end of the list.
    ASSERT_TRUE(driver.swipeToDelete("郑建国")) << driver.lastError();
    advance(1);
    choose("陈伟", "添加乘机人");
    EXPECT_EQ(names(form->passengerArray), (Texts{"林晓雯", "王芳", "刘洋", "陈伟"}));
    // The contact may be a passenger; choosing it adds no passenger.
    choose("王芳", "测试用户");
    EXPECT_EQ(fnd::Value(form->contactDic)["phone"].stringValue(), "13600001111");
    EXPECT_EQ(form->passengerArray.size(), 4u);

    // Refused by the server: the alert, no payment, the form as it was.
    backend->script(plane::kMakeOrder, sim::ScriptedReply::of([] {
        // The reply as such is a success; the refusal is inside resultBean, where RESULT is "1"
        // and MSG is the text of the alert.
        sim::BackendReply reply = sim::BackendReply::success(plane::kMakeOrder);
        reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"RESULT", "1"}, {"MSG", "舱位已售完"}}}});
        return reply;
    }()));
    ASSERT_TRUE(driver.tap("提 交"));
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), (Texts{"提示/舱位已售完"}));
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    // No payment request may have gone out by now, as the payment begins only after the order is
    // accepted.
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_TRUE(expectRequest(plane::kMakeOrder,
                              {{"mobileNo", kMobileNo},
                               {"flight_info", "QY1001|YX-320|2026-12-20|PLU|LWN|佩洛机场|岚湾机场|07:00|09:10"},
                               {"seat_info", "经济舱|75|800"},
                               {"contactInfo", "王芳|13600001111"},
                               {"passenageInfo", plane::passengersText(form->passengerArray, info)},
                               {"expInfo", "0|||||"}}));

    // The refusing script is removed before the accepting one is set. The passengers and the
    // contact are still in the form, so a second tap is enough to submit again.
    backend->clearScripts();
    backend->script(plane::kMakeOrder, sim::ScriptedReply::of([] {
        sim::BackendReply reply = sim::BackendReply::success(plane::kMakeOrder);
        // The amount differs on purpose from what the form would add up to: four times 560 + 120 +
        // 50 + 20 is 3000 yuan, or 300000 fen. The 550 expected below can therefore only come from
        // the server's 5.5 yuan.
        reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"RESULT", "0"}, {"AMOUNT", "5.5"}, {"ORDERID", "A77"}}}});
        return reply;
    }()));
    ASSERT_TRUE(driver.tap("提 交"));
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", plane::kPlaneMerchant}, {"orderAmt", "550"}}));
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->orderDesc, "A77");
    EXPECT_EQ(order->orderRemark, kMobileNo);
    EXPECT_EQ(order->merchantName, plane::kPlaneMerchantName);
    EXPECT_EQ(offeredWays(), (Texts{"刷卡支付", "账户支付"}));
}

TEST_F(PlaneScreens, TheHistoryListsTheRangesOrdersAndOpensOneWithItsFees) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openPlaneForm());
    ASSERT_TRUE(driver.tap("我的订单"));
    advance(1);
    auto range = top<PlaneOrderViewController>();
    ASSERT_TRUE(range);
    EXPECT_EQ(driver.title(), "订单查询");
    const auto rows = driver.rows(range->tableView);
    // The two days and the row that starts the query. Asserted because the first two rows are read
    // by index next.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text + " " + rows[0].detail + " " + rows[1].text + " " + rows[1].detail,
              "起始日期 2026-12-13 结束日期 2026-12-13");

    // Today only: none of the simulator's orders.
    size_t before = sent(plane::kOrderQuery);
    ASSERT_TRUE(driver.selectRow("查 询"));
    answered(plane::kOrderQuery, before);
    auto list = top<PlaneOrderListViewController>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(expectRequest(plane::kOrderQuery, {{"c_mobile", kMobileNo}, {"beginDate", "2026-12-13"},
                                                   {"endDate", "2026-12-13"}, {"page", "1"}}));
    // An empty result still has one row, which carries the message. Tapping it must open nothing,
    // so the same list is expected on top.
    EXPECT_EQ(rowTexts(), (Texts{"暂无数据"}));
    ASSERT_TRUE(driver.selectRow("暂无数据"));
    advance(1);
    EXPECT_EQ(top<PlaneOrderListViewController>(), list);
    ASSERT_TRUE(driver.goBack());
    advance(1);

    // Each sheet keeps the range in order: the first day up to the last, the last from the first.
    ASSERT_TRUE(driver.selectRow("起始日期"));
    advance(1);
    // The start may go up to the chosen end and as far back as one likes; the end sheet below
    // mirrors this with a minimum and no maximum.
    EXPECT_EQ(driver.findOf<ui::DatePicker>()->maximumDate(), plane::dayOf("2026-12-13"));
    EXPECT_FALSE(driver.findOf<ui::DatePicker>()->minimumDate());
    ASSERT_TRUE(driver.pickDate(driver.findOf<ui::DatePicker>(), at("2026-11-01 00:00")));
    ASSERT_TRUE(driver.tap("完成"));
    advance(1);
    ASSERT_TRUE(driver.selectRow("结束日期"));
    advance(1);
    // The minimum has followed the start just picked, so the sheet reads the range as it is now
    // and not as the form opened it.
    EXPECT_EQ(driver.findOf<ui::DatePicker>()->minimumDate(), plane::dayOf("2026-11-01"));
    EXPECT_FALSE(driver.findOf<ui::DatePicker>()->maximumDate());
    ASSERT_TRUE(driver.tap("取消"));
    advance(1);
    // The new start is kept, and cancelling the second sheet has left the end as it was.
    EXPECT_EQ(range->startDate + " " + range->endDate, "2026-11-01 2026-12-13");

    before = sent(plane::kOrderQuery);
    ASSERT_TRUE(driver.selectRow("查 询"));
    answered(plane::kOrderQuery, before);
    list = top<PlaneOrderListViewController>();
    ASSERT_TRUE(list);
    // The longer range takes in two of the simulator's orders, where today alone had none.
    ASSERT_EQ(list->listArray.size(), 2u);
    auto cell = std::dynamic_pointer_cast<OrderListCell>(list->tableView_()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->airNameLabel->text() + " " + cell->seatLabel->text() + " " + cell->priceLabel->text() + " " +
                  cell->startCityLabel->text() + " " + cell->dateLabel->text(),
              "青云航空QY2301 已出票 ￥890 云栖 2026-11-20");

    before = sent(plane::kOrderDetailQuery);
    ASSERT_TRUE(driver.selectRow("澜洲航空LZ5520"));
    answered(plane::kOrderDetailQuery, before);
    auto detail = top<PlaneOrderDetailViewController>();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(expectRequest(plane::kOrderDetailQuery, {{"orderId", "A00000000902"}}));
    // The brackets make the empty insurance label visible in the comparison.
    EXPECT_EQ(detail->jijianLabel->text() + " " + detail->ranyouLabel->text() + " [" + detail->baoxianLabel->text() + "]",
              "机建费：50元 燃油费：120元 []");
    // An order without a payment time keeps the label and shows nothing behind it.
    EXPECT_EQ(detail->payDateLabel->text(), "支付时间：");
    EXPECT_EQ(detail->airNameLabel->text(), "澜洲航空LZ5520");
    Texts passengers;
    for (const auto& row : driver.rows(detail->tableView)) passengers.push_back(row.text + " " + row.detail);
    EXPECT_EQ(passengers, (Texts{"林晓雯 110105199003071228", "郑建国 310104198511203417"}));

    // A range whose day text is cut short is refused before any request.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    ASSERT_TRUE(driver.goBack());
    advance(1);
    ASSERT_EQ(top<PlaneOrderViewController>(), range);
    // Each case spoils one end. The second has a whole start, because the start is checked first
    // and would otherwise give its own message.
    for (const auto& [start, end, message] : {std::tuple{"2026-11-1", "2026-12-13", plane::kNoStartDate},
                                              std::tuple{"2026-11-01", "", plane::kNoEndDate}}) {
        // The days are written into the screen directly, past the date sheets, to get texts of the
        // wrong length.
        range->startDate = start;
        range->endDate = end;
        before = sent(plane::kOrderQuery);
        ASSERT_TRUE(driver.selectRow("查 询"));
        // A long message: the text in the overlay's detail line.
        ASSERT_TRUE(waitFor([&] {
            const auto huds = driver.overlays();
            return huds.size() == 1 && huds[0]->detailsLabelText == message;
        })) << message;
        quiet();
        // The count is the one read before the tap, so the refusal came without a request.
        EXPECT_EQ(sent(plane::kOrderQuery), before);
    }
}

}  // namespace
