// The first half of the train road in the launched application against the simulator: the seeded station
// table and its refresh, both stations picked, the filters, a later day, the search, the list paged by a
// drag past its end and moved to the next day.
#include <gtest/gtest.h>

#include "features/travel/tests/TrainWorld.h"
#include "platform/ui/DatePicker.h"
#include "protocol/GlobalInfo.h"

namespace {

using Texts = std::vector<std::string>;

class TrainRoad : public TrainWorld {
protected:
    void choose(const std::string& row, const std::string& choice) {
        ASSERT_TRUE(driver.tap(row)) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.selectRow(choice)) << driver.lastError();
        ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
        advance(1);
    }
};

TEST_F(TrainRoad, StationsFiltersADayTheSearchAndTheListPagedThenMovedToTheNextDay) {
    NEEDS_VIRTUAL_TIME();
    // Start-up seeded the bundle's table; the help text came with the start-up requests.
    EXPECT_EQ(stationhouse::storedVersion(), "20260101");
    EXPECT_FALSE(GlobalInfo::getHelpInfo("train").isNil());
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "火车票");

    // Departure by the index: the picker shows the seeded table, the refresh stores the server's newer one.
    auto picker = openPicker("出发城市");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(expectRequest(train::kStationHouseList, {{"mobileNo", kMobileNo}, {"houseFlag", "20260101"}}));
    EXPECT_EQ(stationhouse::storedVersion(), "20261201");
    EXPECT_EQ(section(*picker, 25), (Texts{"西安", "西安北", "厦门", "徐州"}));
    ASSERT_TRUE(driver.tapSectionIndex("S")) << driver.lastError();
    EXPECT_GT(picker->tableView->contentOffset().y, 0);
    ASSERT_TRUE(driver.selectRow("上海虹桥")) << driver.lastError();
    advance(1);
    EXPECT_EQ(form->outcityValue->text(), "上海虹桥");

    // Arrival by the search; this picker shows the refreshed table.
    picker = openPicker("到达城市");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(expectRequest(train::kStationHouseList, {{"houseFlag", "20261201"}}));
    EXPECT_EQ(section(*picker, 25), (Texts{"西安", "西安北", "厦门", "徐州", "雄安"}));
    ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "bj")) << driver.lastError();
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(rowTexts(), (Texts{"北京", "北京南", "北京西", "宝鸡"}));
    ASSERT_TRUE(driver.selectRow("北京南"));
    advance(1);
    EXPECT_EQ(form->arrcityValue->text(), "北京南");

    choose("车次类型", "G(高铁)");
    // At 09:00 the lead time is 12:0, before the evening: the evening span is sent as chosen on every day.
    choose("出发时段", "18:00 - 24:00 (晚上)");
    EXPECT_EQ(form->typeValue->text(), "G(高铁)");
    EXPECT_EQ(form->outtimeValue->text(), "18:00 - 24:00 (晚上)");
    ASSERT_TRUE(driver.tap("出发日期"));
    advance(1);
    ASSERT_TRUE(driver.pickDate(driver.findOf<ui::DatePicker>(), at("2026-12-15 00:00")));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    EXPECT_EQ(form->outdateValue->text(), "2026-12-15    星期二");

    size_t before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.tap("查询"));
    answered(train::kTrainNumberInfo, before);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"mobileNo", kMobileNo},
                                                        {"outCity", "上海虹桥"},
                                                        {"arrCity", "北京南"},
                                                        {"outDate", "2026-12-15"},
                                                        {"trainType", "G"},
                                                        {"timeQuantum", "18:00-24:00"},
                                                        {"page", ""},
                                                        {"trainNo", ""}}));
    auto list = top<TrainNumberListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(driver.title(), "上海虹桥 - 北京南");
    EXPECT_EQ(list->dateLabel->text(), "2026-12-15");
    EXPECT_EQ(list->trainList.size(), 10u);
    EXPECT_EQ(list->trainSearchInfo->totalSize, "12");
    EXPECT_EQ(list->insureCost, "10");
    for (const auto& train : list->trainList) EXPECT_EQ(train["TRAIN_NO"].stringValue().substr(0, 1), "G");
    EXPECT_EQ(list->tableView->tableFooterView(), list->footer->loadFooterView);

    // A drag that ends short of 44 points past the end loads nothing; one past it loads page 2.
    auto& table = *list->tableView;
    const double end = table.contentSize().height - table.bounds().size.height;
    table.drag(0, end - table.contentOffset().y + 30);
    driver.settle();
    EXPECT_EQ(list->footer->loadLabel->text(), LoadMoreFooter::kPullText);
    advance(1);
    EXPECT_EQ(sent(train::kTrainNumberInfo), before + 1);
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    answered(train::kTrainNumberInfo, before + 1);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"outDate", "2026-12-15"}, {"timeQuantum", "18:00-24:00"},
                                                        {"page", "2"}}));
    EXPECT_EQ(list->trainList.size(), 12u);
    EXPECT_EQ(list->tableView->tableFooterView(), nullptr);

    // The next day: page 1 again with the other days' span, the rows replaced.
    before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.tap("后一天")) << driver.lastError();
    answered(train::kTrainNumberInfo, before);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"outDate", "2026-12-16"}, {"timeQuantum", "18:00-24:00"},
                                                        {"page", "1"}}));
    EXPECT_EQ(list->dateLabel->text(), "2026-12-16");
    EXPECT_EQ(list->trainList.size(), 10u);
    EXPECT_EQ(form->trainSearchInfo->outDateStr, "2026-12-16");  // the list moves the form's record
}

TEST_F(TrainRoad, TheSecondTileSearchesWithItsDefaults) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm("TrainSearchViewController");
    ASSERT_TRUE(form);
    EXPECT_TRUE(driver.isVisible("我的订单"));
    const size_t before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.tap("查询"));
    answered(train::kTrainNumberInfo, before);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"outCity", "北京"}, {"arrCity", "上海"}, {"outDate", "2026-12-13"},
                                                        {"trainType", "G|D"}, {"timeQuantum", "12:0-24:00"}}));
    auto list = top<TrainNumberListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->trainList.size(), 10u);
    EXPECT_FALSE(list->prevBtn->isEnabled());
    // Some trains are sold out, some have every class.
    bool soldOut = false, bookable = false;
    for (const auto& train : list->trainList) (train::hasBookableSeat(train["SEAT"]) ? bookable : soldOut) = true;
    EXPECT_TRUE(soldOut && bookable);
}

}  // namespace
