// The train screens one by one in the launched application: the two choosers, the station picker and its
// refresh, the route history picker, the search form's request and replies, and the train list's rows, day
// buttons, pages and hand-off.
#include <gtest/gtest.h>

#include "accounts/ReadProtocolViewController.h"
#include "features/travel/tests/TrainWorld.h"
#include "features/travel/train/TrainOrderHistoryViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DatePicker.h"
#include "protocol/ModelUserInfo.h"

namespace {

using Texts = std::vector<std::string>;

// A train order form that keeps what it was handed.
struct OrderFormStandIn : VarnelViewController {
    // Static, so a test can read it without holding the controller that the list opened. It
    // outlives the controller and the test, so a test has to reset it before relying on it.
    static inline fnd::Value handed;
    const char* className() const override { return "TrainOrderViewController"; }
};

// The trains of a GetTrainNumberInfo reply: page, total, services and the rows.
sim::BackendReply trainsReply(const std::string& page, const std::string& total, const std::string& services,
                              const std::string& rows) {
    // The reply is pasted together as text: page and total end up as JSON strings, while services
    // and rows go in raw and must be valid JSON themselves, or the read below has no value to
    // dereference.
    sim::BackendReply reply = sim::BackendReply::success(train::kTrainNumberInfo);
    reply.jsonData(*fnd::Json::read(R"({"resultBean":{"PAGE":")" + page + R"(","TOTAL":")" + total +
                                    R"(","PAGESIZE":"10","SERVICE":)" + services + R"(,"DATA":)" + rows + "}}"));
    return reply;
}

// Only the number and the seats vary; the times and stations are fixed, so row checks can compare
// them with constants. The seats are a raw JSON array.
std::string trainRow(const std::string& number, const std::string& seats) {
    return R"({"TRAIN_NO":")" + number + R"(","GO_TIME":"08:00","TO_TIME":"12:30","DEP_STATION":"北京南",)"
           R"("ARR_STATION":"上海虹桥","FULL_TIME":"4小时30分","SEAT":)" + seats + "}";
}

// Adds scripted train replies to TrainWorld. The usual path is openList: it installs the replies,
// opens the form, taps the search and returns the list then on top. Its helpers assert inside void
// functions, which ends only the helper, so tests check the returned pointer before using it.
class TrainScreens : public TrainWorld {
protected:
    // Answers GetTrainNumberInfo with the replies in turn (the last one again when they run out).
    void answerTrains(std::vector<sim::BackendReply> replies) {
        // The queue and the position are shared pointers because the handler runs long after this
        // function returns, and copies of it must go on counting from the same place. A new call
        // starts again at the first of its own replies.
        auto queue = std::make_shared<std::vector<sim::BackendReply>>(std::move(replies));
        auto next = std::make_shared<size_t>(0);
        backend->setHandler(train::kTrainNumberInfo, [queue, next](const sim::BackendRequest&, sim::BackendSimulator&) {
            // The position is held at the last reply: with four replies the fifth request gets
            // index 3 again. The queue must hold at least one reply, since size() - 1 would wrap
            // round on an empty one.
            const size_t at = std::min(*next, queue->size() - 1);
            ++*next;
            return (*queue)[at];
        });
    }
    // The request was answered with a short message, which shows.
    ::testing::AssertionResult shows(const std::string& text) {
        // The overlay must hold exactly this one text; a second message beside it counts as a
        // failure. The screen's text goes into the failure so the cause can be read from the log.
        if (waitFor([&] { return overlayTexts() == Texts{text}; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no message \"" << text << "\":\n" << driver.screenText();
    }
    // From the form: "查询", and the list's reply or a message.
    void tapSearch() { ASSERT_TRUE(driver.tap("查询")) << driver.lastError(); }
    void search() {
        // The count is taken before the tap, so that the wait is for the request this tap sends
        // and not satisfied by an earlier one.
        const size_t before = sent(train::kTrainNumberInfo);
        ASSERT_TRUE(driver.tap("查询")) << driver.lastError();
        answered(train::kTrainNumberInfo, before);
    }
    std::shared_ptr<TrainNumberListViewController> openList(const std::vector<sim::BackendReply>& replies) {
        answerTrains(replies);
        auto form = openForm();
        search();
        return top<TrainNumberListViewController>();
    }
    static TrainNumberCell& cell(TrainNumberListViewController& list, int section) {
        // Each train is a section of its own with a single row, so the train's index is the
        // section. The cell is dereferenced unchecked and must therefore exist in the table.
        return *std::dynamic_pointer_cast<TrainNumberCell>(list.tableView->cellForRow({section, 0}));
    }
};

TEST_F(TrainScreens, ChoosersStartOnTheFirstRowMoveTheMarkAndSaveAMarkedRow) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.tap("车次类型")) << driver.lastError();
    advance(1);
    EXPECT_EQ(driver.title(), "车次类型");
    EXPECT_EQ(rowTexts(), (Texts{"全部", "G(高铁)", "D(动车)"}));
    EXPECT_EQ(markedRows(), Texts{"全部"});
    ASSERT_TRUE(driver.selectRow("D(动车)"));
    ASSERT_TRUE(driver.selectRow("G(高铁)"));
    // The mark belongs to one row at a time: choosing G took it away from D.
    EXPECT_EQ(markedRows(), Texts{"G(高铁)"});
    ASSERT_TRUE(driver.selectRow("G(高铁)"));  // the marked row stays marked
    EXPECT_EQ(markedRows(), Texts{"G(高铁)"});
    ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->typeValue->text(), "G(高铁)");
    // The field shows the row's whole text, while the value kept for the request is the bare code.
    EXPECT_EQ(form->trainType, "G");

    // Reopened, "全部" is marked again; saving at once returns it.
    ASSERT_TRUE(driver.tap("车次类型"));
    advance(1);
    EXPECT_EQ(markedRows(), Texts{"全部"});
    ASSERT_TRUE(driver.tap("保存"));
    advance(1);
    EXPECT_EQ(form->typeValue->text(), "全部");
    // "全部" stands for both codes joined, not for an empty type.
    EXPECT_EQ(form->trainType, "G|D");

    // Back without saving changes nothing.
    ASSERT_TRUE(driver.tap("出发时段"));
    advance(1);
    EXPECT_EQ(driver.title(), "出发时段");
    EXPECT_EQ(rowTexts(), (Texts{"00:00 - 24:00 (整天)", "00:00 - 06:00 (早晨)", "06:00 - 12:00 (上午)",
                                 "12:00 - 18:00 (下午)", "18:00 - 24:00 (晚上)"}));
    ASSERT_TRUE(driver.selectRow("18:00 - 24:00 (晚上)"));
    // The evening row is marked but not saved, so neither the field nor outTime may change;
    // outTime is still empty because no span has been saved and no search has computed one.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(form->outtimeValue->text(), "00:00 - 24:00 (整天)");
    EXPECT_EQ(form->outTime, "");

    // At 09:00 the lead time is 12:0: the whole day becomes 12:0-24:00, the morning (which ends at 12:00) none.
    ASSERT_TRUE(driver.tap("出发时段"));
    advance(1);
    ASSERT_TRUE(driver.tap("保存"));
    advance(1);
    EXPECT_EQ(form->outtimeValue->text(), "00:00 - 24:00 (整天)");
    EXPECT_EQ(form->outTime, "12:0-24:00");
    // The original span is kept apart from the one shortened by the lead time, since a search for
    // another day sends it whole. It is also stripped of the spaces and the label shown in the
    // row.
    EXPECT_EQ(form->trainSearchInfo->outTimeOriginal, "00:00-24:00");
    ASSERT_TRUE(driver.tap("出发时段"));
    advance(1);
    ASSERT_TRUE(driver.selectRow("06:00 - 12:00 (上午)"));
    ASSERT_TRUE(driver.tap("保存"));
    advance(1);
    EXPECT_EQ(form->outtimeValue->text(), "06:00 - 12:00 (上午)");
    // The lead time 12:0 equals the end of 06:00-12:00, and a lead time on either edge yields no
    // span. The original is still stored, so another day can ask for the morning.
    EXPECT_EQ(form->outTime, "");
    EXPECT_EQ(form->trainSearchInfo->outTimeOriginal, "06:00-12:00");
}

TEST_F(TrainScreens, TheStationPickerIndexesSearchesAndReturnsAName) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    auto picker = openPicker("出发城市");
    ASSERT_TRUE(picker);
    EXPECT_EQ(driver.title(), "选择城市");
    // Opening the picker is what sends the refresh. The request carries 20260101 in houseFlag, and
    // the table stored from the reply has version 20261201.
    EXPECT_TRUE(expectRequest(train::kStationHouseList, {{"mobileNo", kMobileNo}, {"houseFlag", "20260101"}}));
    const auto& titles = picker->tableView->sectionIndexTitles();
    ASSERT_EQ(titles.size(), 28u);
    EXPECT_EQ(titles[0], ui::kTableViewIndexSearch);
    EXPECT_EQ(titles[1], "热门");
    EXPECT_EQ(titles[2], "A");
    EXPECT_EQ(titles[27], "Z");
    // Section 0 exists only so that the search symbol has a place in the index; it has neither
    // rows nor a header. Letters without stations keep their section too, or later titles would
    // point to the wrong one.
    EXPECT_EQ(section(*picker, 0), Texts{});
    EXPECT_EQ(section(*picker, 1).front(), "北京");
    EXPECT_EQ(section(*picker, 3), (Texts{"北京", "北京南", "北京西", "宝鸡", "包头", "蚌埠"}));
    EXPECT_EQ(picker->tableView->headerTitle(0), std::nullopt);
    EXPECT_EQ(picker->tableView->headerTitle(1), "热门");
    EXPECT_EQ(picker->tableView->headerTitle(3), "B");
    EXPECT_EQ(picker->tableView->headerTitle(10), std::nullopt);  // "I": no station
    // The sections keep the table read on opening; the refresh's newer table is stored at once.
    EXPECT_EQ(stationhouse::storedVersion(), "20261201");
    // "雄安" is missing here although the newer table is already stored: replacing the sections
    // under an open picker is what this line rules out. The next opening further down shows it.
    EXPECT_EQ(section(*picker, 25), (Texts{"西安", "西安北", "厦门", "徐州"}));

    // The index jumps to a letter; the search symbol to the very top.
    ASSERT_TRUE(driver.tapSectionIndex("S")) << driver.lastError();
    // The table cannot scroll past its end, so a jump to S stops at the section's top or at the
    // last full screen, whichever comes first.
    const double sTop = picker->tableView->rectForSection(20).origin.y;
    const double bottom = picker->tableView->contentSize().height - picker->tableView->bounds().size.height;
    EXPECT_DOUBLE_EQ(picker->tableView->contentOffset().y, std::min(sTop, bottom));
    // Guards the comparison above: if the content fitted on the screen, an offset of zero would
    // prove no jump at all.
    EXPECT_GT(picker->tableView->contentOffset().y, 0);
    ASSERT_TRUE(driver.tapSectionIndex(ui::kTableViewIndexSearch));
    EXPECT_DOUBLE_EQ(picker->tableView->contentOffset().y, 0);

    // Typing finds while the sections still show; the search key shows the results, codes in any case.
    ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "bj")) << driver.lastError();
    // Typing alone must not switch the table over; only the return key sets isSearching, so the 28
    // sections are still there in between.
    EXPECT_FALSE(picker->isSearching);
    EXPECT_EQ(picker->tableView->numberOfSections(), 28);
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_TRUE(picker->isSearching);
    // "北京" is listed once although "热门" holds it as well, because the hot stations are not
    // searched.
    EXPECT_EQ(rowTexts(), (Texts{"北京", "北京南", "北京西", "宝鸡"}));
    EXPECT_TRUE(picker->tableView->sectionIndexTitles().empty());
    // Emptying the field ends the search at once, without the return key, and brings the sections
    // back.
    ASSERT_TRUE(driver.clear(TrainStationListViewController::kSearchPlaceholder));
    EXPECT_FALSE(picker->isSearching);
    EXPECT_EQ(picker->tableView->numberOfSections(), 28);
    // The refreshed table is searched at once; names match as typed.
    ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "雄"));
    ASSERT_TRUE(driver.pressReturn());
    // Results come from the stored table and the sections from the one read on opening, so a
    // search can find a station that the sections do not show yet.
    EXPECT_EQ(rowTexts(), Texts{"雄安"});
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    EXPECT_FALSE(picker->isSearching);
    EXPECT_EQ(picker->searchBar->text(), "");
    ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "北京"));
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(rowTexts(), (Texts{"北京", "北京南", "北京西"}));
    // Choosing a result closes the picker and fills only the field it was opened for; the arrival
    // keeps its old value.
    ASSERT_TRUE(driver.selectRow("北京西"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->outcityValue->text(), "北京西");
    EXPECT_EQ(form->arrcityValue->text(), "上海");
    // The new departure with the old arrival is recorded at once.
    EXPECT_EQ(train::routeHistory().back()[train::kOutCityKey].stringValue(), "北京西");
    EXPECT_EQ(train::routeHistory().back()[train::kArrCityKey].stringValue(), "上海");

    // The next opening shows the refreshed table in its sections and starts unsearched.
    picker = openPicker("到达城市");
    EXPECT_FALSE(picker->isSearching);
    EXPECT_EQ(section(*picker, 25), (Texts{"西安", "西安北", "厦门", "徐州", "雄安"}));
    ASSERT_TRUE(driver.selectRow("雄安"));
    advance(1);
    EXPECT_EQ(form->arrcityValue->text(), "雄安");
}

// What counts is that the version differs, not that it is newer: v1 replaces v5, while a document
// with v5 itself changes nothing. A reply with a new version but no stations must not replace the
// table either.
TEST_F(TrainScreens, TheRefreshReplacesTheTableOnlyWithAStationDocumentOfAnotherVersion) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        sim::BackendReply reply;
        const char* version;  // stored afterwards
        const char* message;  // shown, "" none
    };
    // The document has one station under a capital "A". The table stored before each case has only
    // a lower-case "a" beside "热门", so finding "A" afterwards proves that the replacement took
    // place.
    const auto document = [](const std::string& version) {
        sim::BackendReply reply = sim::BackendReply::success(train::kStationHouseList);
        reply.rawJsonData(R"({"summary":{"version":")" + version +
                          R"("},"resultBean":{"A":[{"STATIONNAME":"新站","FULLCODE":"XZ"}]}})");
        return reply;
    };
    sim::BackendReply notADocument = sim::BackendReply::success(train::kStationHouseList);
    notADocument.rawJsonData(R"({"summary":{"version":"v9"}})");
    const Case kCases[] = {
        {"equal version", document("v5"), "v5", ""},
        {"older version", document("v1"), "v1", ""},
        {"not a station document", notADocument, "v5", ""},
        {"refused", sim::BackendReply::failure(train::kStationHouseList, "9999", "系统繁忙"), "v5", "系统繁忙"},
    };
    auto form = openForm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Stored anew for every case, because a case that replaces the table would otherwise leave
        // its version and stations to the next one.
        storeTable("v5", R"({"a":[{"STATIONNAME":"小写","FULLCODE":"XX"}],"热门":[{"STATIONNAME":"热站","FULLCODE":"RZ"}]})");
        const sim::BackendReply reply = c.reply;
        backend->setHandler(train::kStationHouseList,
                            [reply](const sim::BackendRequest&, sim::BackendSimulator&) { return reply; });
        // The refusal's message is on the screen for a short time only, so this branch taps the
        // field itself and waits for the overlay, then lets it pass before the picker is used.
        if (*c.message) {
            ASSERT_TRUE(driver.tap("出发城市"));
            EXPECT_TRUE(shows(c.message));
            advance(3);
        } else {
            openPicker("出发城市");
        }
        auto picker = top<TrainStationListViewController>();
        ASSERT_TRUE(picker);
        EXPECT_EQ(stationhouse::storedVersion(), c.version);
        // The stored version tells whether the table was replaced, as the starting one is v5 in
        // each case.
        const bool replaced = std::string(c.version) != "v5";
        EXPECT_EQ(stationhouse::storedTable()["A"].isNil(), !replaced);
        // A lower-case key shows under its letter but is not searched; a hot station is never found.
        EXPECT_EQ(section(*picker, 2), Texts{"小写"});
        EXPECT_EQ(section(*picker, 1), Texts{"热站"});
        // Both "XX" and "XZ" begin with x. "小写" with XX sits under the lower-case key and is
        // passed over, so the result is "新站" after a replacement and empty otherwise.
        ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "x"));
        ASSERT_TRUE(driver.pressReturn());
        EXPECT_EQ(rowTexts(), replaced ? Texts{"新站"} : Texts{});
        ASSERT_TRUE(driver.clear(TrainStationListViewController::kSearchPlaceholder));
        ASSERT_TRUE(driver.type(TrainStationListViewController::kSearchPlaceholder, "热"));
        ASSERT_TRUE(driver.pressReturn());
        EXPECT_EQ(rowTexts(), Texts{});
        ASSERT_TRUE(driver.goBack());
        advance(3);
    }
    // Nobody logged in: the fields end before the missing number.
    ModelUserInfo::ClearUserInfoDic();
    openPicker("出发城市");
    // The request still goes out without a login; it only lacks the number and the fields listed
    // after it.
    const auto request = last(train::kStationHouseList);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->field("mobileNo"), std::nullopt);
    EXPECT_EQ(request->field("houseFlag"), std::nullopt);
}

TEST_F(TrainScreens, TheRouteHistoryListsEachShownPairOnceAndHandsOneBack) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    // The form's first pair is recorded when it opens and the swapped pair by the first tap. The
    // second tap brings back a pair already recorded, so the list below has two rows and not
    // three.
    ASSERT_TRUE(driver.tap("交换")) << driver.lastError();
    EXPECT_EQ(form->outcityValue->text(), "上海");
    EXPECT_EQ(form->arrcityValue->text(), "北京");
    ASSERT_TRUE(driver.tap("交换"));
    ASSERT_TRUE(driver.tap("历史查询")) << driver.lastError();
    advance(1);
    EXPECT_EQ(driver.title(), "历史查询");
    EXPECT_EQ(rowTexts(), (Texts{"北京 -------- 上海", "上海 -------- 北京"}));
    // Unlike the choosers, this picker starts without a mark, so "确定" can be tapped with nothing
    // chosen; that must show the message and stay on the screen.
    EXPECT_EQ(markedRows(), Texts{});
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(overlayTexts(), Texts{"请选择数据!"});
    EXPECT_EQ(driver.title(), "历史查询");
    advance(3);
    ASSERT_TRUE(driver.selectRow("北京 -------- 上海"));
    ASSERT_TRUE(driver.selectRow("上海 -------- 北京"));
    EXPECT_EQ(markedRows(), Texts{"上海 -------- 北京"});
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    // The pair marked last is the one returned, and both fields are filled together.
    EXPECT_EQ(form->outcityValue->text(), "上海");
    EXPECT_EQ(form->arrcityValue->text(), "北京");
    EXPECT_EQ(train::routeHistory().size(), 2u);  // a pick records nothing

    // Back returns nothing.
    ASSERT_TRUE(driver.tap("历史查询"));
    advance(1);
    ASSERT_TRUE(driver.selectRow("北京 -------- 上海"));
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // The marked pair was left behind by going back, so the fields keep what the earlier pick set.
    EXPECT_EQ(form->outcityValue->text(), "上海");
}

TEST_F(TrainScreens, TheFormSendsItsChoicesAndOpensTheListOnlyWithTrains) {
    NEEDS_VIRTUAL_TIME();
    const std::string seats = R"([{"NAME":"二等座","PRICE":"553","RESERVE":"1"}])";
    // The replies are used in order by the searches below: refused, no rows, only INSURE 15, then
    // two items of INSURE 10. The fifth search, for another day, gets the last one again.
    answerTrains({sim::BackendReply::failure(train::kTrainNumberInfo, "9999", "查询失败"),
                  trainsReply("1", "1", "[]", "[]"),
                  trainsReply("1", "1", R"([{"INSURE":"15","INSURE_COST":"20"}])", "[" + trainRow("G1", seats) + "]"),
                  trainsReply("1", "1", R"([{"INSURE":"10.00","INSURE_COST":"8"},{"INSURE":"10","INSURE_COST":"9"}])",
                              "[" + trainRow("G1", seats) + "]")});
    auto form = openForm();
    EXPECT_EQ(form->helpKey(), "train");
    EXPECT_EQ(form->outdateValue->text(), "2026-12-13    星期日");
    tapSearch();
    EXPECT_TRUE(shows("查询失败"));
    // No span was saved in this form, so the search computes one from 09:00 plus three hours. The
    // page and the train number are empty but present; a missing value would cut the fields short
    // at that point.
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"mobileNo", kMobileNo},
                                                        {"outCity", "北京"},
                                                        {"arrCity", "上海"},
                                                        {"outDate", "2026-12-13"},
                                                        {"trainType", "G|D"},
                                                        {"timeQuantum", "12:0-24:00"},
                                                        {"page", ""},
                                                        {"trainNo", ""}}));
    EXPECT_EQ(navigation->topViewController(), form);
    advance(3);
    tapSearch();
    // This reply states a TOTAL of 1 but has no rows. The rows decide, so the list must not open.
    EXPECT_TRUE(shows("查询结果为空!"));
    EXPECT_EQ(navigation->topViewController(), form);
    advance(3);
    // No INSURE 10: "5".
    search();
    auto list = top<TrainNumberListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "北京 - 上海");
    // The form looks for INSURE 10 only. The item of 15 with a cost of 20 is in the reply and must
    // be ignored in favour of the fallback.
    EXPECT_EQ(list->insureCost, "5");
    // Both pointers must be the same: the list works on the form's own search info and not on a
    // copy.
    EXPECT_EQ(list->trainSearchInfo, form->trainSearchInfo);
    EXPECT_EQ(list->trainSearchInfo->totalSize, "1");
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // The first INSURE 10 item, "10.00" counting.
    search();
    list = top<TrainNumberListViewController>();
    ASSERT_TRUE(list);
    // "10.00" equals 10 as a number and stands first, so its 8 wins over the 9 of the exact text
    // "10".
    EXPECT_EQ(list->insureCost, "8");

    // The date sheet offers today to 18 days after the form loaded.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    ASSERT_TRUE(driver.tap("出发日期"));
    advance(1);
    auto picker = driver.findOf<ui::DatePicker>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->minimumDate() && picker->maximumDate());
    // The clock has moved on a little since 09:00 through the waits of this test, hence the minute
    // of tolerance. The distance between the two limits does not depend on that and is compared
    // exactly.
    EXPECT_NEAR(picker->minimumDate()->secondsSince1970, at("2026-12-13 09:00").secondsSince1970, 60);
    EXPECT_DOUBLE_EQ(picker->maximumDate()->secondsSince1970 - picker->minimumDate()->secondsSince1970, 18 * 86400);
    ASSERT_TRUE(driver.pickDate(picker, at("2026-12-15 00:00")));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    EXPECT_FALSE(driver.findOf<ui::DatePicker>());
    EXPECT_EQ(form->outdateValue->text(), "2026-12-15    星期二");
    // The span computed by the first search stays for today; another day asks for the whole day.
    search();
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"outDate", "2026-12-15"}, {"timeQuantum", "00:00-24:00"}}));
    EXPECT_EQ(form->outTime, "12:0-24:00");
}

TEST_F(TrainScreens, TheSecondFormHasTheOrdersButtonTheAgreementAndTheSameFallbackCost) {
    NEEDS_VIRTUAL_TIME();
    // The services are empty, so the cost expected at the end can only be the fallback.
    answerTrains({trainsReply("1", "1", "[]", "[" + trainRow("D5", R"([{"NAME":"二等座","PRICE":"98","RESERVE":"1"}])") + "]")});
    auto form = openForm("TrainSearchViewController");
    ASSERT_TRUE(form);
    // The two forms differ here: this one has no help key, the other has "train".
    EXPECT_EQ(form->helpKey(), "");
    ASSERT_TRUE(driver.tap("我的订单")) << driver.lastError();
    advance(1);
    EXPECT_TRUE(top<TrainOrderHistoryViewController>());
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    // The agreement opens over the form, and its "确定" must lead back to the same form so that the
    // search after it still works.
    ASSERT_TRUE(driver.tap("购票须知"));
    advance(1);
    auto agreement = top<ReadProtocolViewController>();
    ASSERT_TRUE(agreement);
    EXPECT_EQ(driver.title(), "须知");
    EXPECT_NE(agreement->textview->text().find("火车票购票须知"), std::string::npos);
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    search();
    auto list = top<TrainNumberListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->insureCost, "5");
}

TEST_F(TrainScreens, RowsShowTheirTrainAndOnlyABookableTrainGoesOn) {
    NEEDS_VIRTUAL_TIME();
    fnd::Registry::define<OrderFormStandIn>("TrainOrderViewController")
        .method("setTrainInfo:", [](OrderFormStandIn&, const fnd::Arguments& a) { OrderFormStandIn::handed = a.at(0); });
    // The static value may still hold a train from before, and the sold-out check below depends on
    // it being nil.
    OrderFormStandIn::handed = fnd::Value();
    // The four trains cover the marker rules: G11 has a sold-out business seat and two bookable
    // ones at the same price, D22 a bookable seat without a marker, K33 nothing bookable and Z44
    // no seats at all.
    const std::string rows = "[" +
        trainRow("G11", R"([{"NAME":"商务座","PRICE":"120.50","RESERVE":"0"},{"NAME":"一等座","PRICE":"98","RESERVE":"1"},)"
                        R"({"NAME":"二等座","PRICE":"98.0","RESERVE":"1","EXTRA":"x"}])") + "," +
        trainRow("D22", R"([{"NAME":"硬卧","PRICE":"300","RESERVE":"1"},{"NAME":"无座","PRICE":"50","RESERVE":"1"}])") + "," +
        trainRow("K33", R"([{"NAME":"特等座","PRICE":"80","RESERVE":"0"}])") + "," + trainRow("Z44", "[]") + "]";
    auto list = openList({trainsReply("1", "4", R"([{"INSURE":"10","INSURE_COST":"10"}])", rows)});
    ASSERT_TRUE(list);
    struct Row {
        const char* number;
        const char* kind;
        const char* price;
        const char* markers;  // business, first, second, sleeper: P purple, g grey
        bool soldOut;
    };
    // A marker is purple only when its seat can be booked, so the business seat of G11 stays grey.
    // The lowest price ignores that: K33 still shows 80, and D22 shows the 50 of "无座", which has
    // no marker.
    const Row kRows[] = {{"G11", "(高铁)", "￥98起", "gPPg", false},
                         {"D22", "(动车)", "￥50起", "gggP", false},
                         {"K33", "", "￥80起", "gggg", true},
                         {"Z44", "", "￥起", "gggg", true}};
    for (int i = 0; i < 4; ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(r.number);
        TrainNumberCell& row = cell(*list, i);
        EXPECT_EQ(row.trainNoLabel->text(), r.number);
        EXPECT_EQ(row.trainTypeLabel->text(), r.kind);
        EXPECT_EQ(row.minPrice->text(), r.price);
        EXPECT_EQ(row.goTimeLabel->text(), "08:00");
        EXPECT_EQ(row.arrStationLabel->text(), "上海虹桥");
        EXPECT_EQ(row.fullTimeLabel->text(), "4小时30分");
        std::string markers;
        // The order of the buttons here must match the letters in the table above. An image that
        // is neither purple nor grey becomes '?', so it shows up in the failure instead of passing
        // as one of them.
        for (const auto* marker : {&row.businessBtn, &row.firstClassBtn, &row.secondClassBtn, &row.sleeperBtn}) {
            const std::string image = TrainNumberCell::markerImage(**marker);
            markers += image == TrainNumberCell::kPurpleMarker ? 'P' : image == TrainNumberCell::kGreyMarker ? 'g' : '?';
        }
        EXPECT_EQ(markers, r.markers);
        EXPECT_EQ(row.soldOutImageView->isHidden(), !r.soldOut);
    }
    // A sold-out train does nothing; a bookable one goes on with its whole record, the day and the cost.
    ASSERT_TRUE(driver.selectRow("K33"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), list);
    // Nil proves that the tap on the sold-out train handed nothing on, beyond the list staying on
    // top.
    EXPECT_TRUE(OrderFormStandIn::handed.isNil());
    ASSERT_TRUE(driver.selectRow("G11"));
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<OrderFormStandIn>(navigation->topViewController()));
    const fnd::Value& handed = OrderFormStandIn::handed;
    EXPECT_EQ(handed["TRAIN_NO"].stringValue(), "G11");
    // EXTRA is a field the row does not show. Finding it on the third seat shows that the record
    // is passed on whole and not rebuilt from the cell.
    EXPECT_EQ(handed["SEAT"][2]["EXTRA"].stringValue(), "x");
    EXPECT_EQ(handed["insureCost"].stringValue(), "10");
    // The day is added to the record as a date and not as text, so the receiver gets a value it
    // can format itself.
    ASSERT_TRUE(handed["outDate"].isDate());
    EXPECT_EQ(train::dayText(*handed["outDate"].date()), "2026-12-13");

    // A list made without a cost hands on "".
    auto bare = fnd::make<TrainNumberListViewController>();
    bare->trainList = *fnd::Json::read(rows)->array();
    bare->trainSearchInfo = list->trainSearchInfo;
    navigation->pushViewController(bare, false);
    driver.settle();
    ASSERT_TRUE(driver.selectRow("D22"));
    advance(1);
    EXPECT_EQ(OrderFormStandIn::handed["insureCost"].stringValue(), "");
}

TEST_F(TrainScreens, TheDayButtonsKeepToTheBookableDaysAndPagesAppendOrReplace) {
    NEEDS_VIRTUAL_TIME();
    const std::string seats = R"([{"NAME":"二等座","PRICE":"98","RESERVE":"1"}])";
    const auto page = [&](const std::string& number, const std::string& first, int count, const std::string& total,
                          const std::string& services = "[]") {
        std::string rows = "[";
        // Numbers each train by its index after the given prefix, so ten rows of "G" run from G0
        // to G9.
        for (int i = 0; i < count; ++i) rows += (i ? "," : "") + trainRow(first + std::to_string(i), seats);
        return trainsReply(number, total, services, rows + "]");
    };
    // Ten of twelve trains are loaded, so there is more to fetch and the footer must be in place.
    auto list = openList({page("1", "G", 10, "12")});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dateLabel->text(), "2026-12-13");
    EXPECT_FALSE(list->prevBtn->isEnabled());
    EXPECT_EQ(list->prevBtn->imageForState(ui::ControlStateNormal)->name(), "prev_ina.png");
    EXPECT_TRUE(list->nextBtn->isEnabled());
    EXPECT_EQ(list->nextBtn->imageForState(ui::ControlStateNormal)->name(), "next.png");
    EXPECT_EQ(list->nextBtn->imageForState(ui::ControlStateSelected)->name(), "next_a.png");
    EXPECT_EQ(list->tableView->tableFooterView(), list->footer->loadFooterView);

    // Page 2 is appended and its INSURE 15 cost taken; the footer goes at TOTAL and a pull loads nothing.
    answerTrains({page("2", "D", 2, "12", R"([{"INSURE":"15","INSURE_COST":"20"}])")});
    size_t before = sent(train::kTrainNumberInfo);
    // The loading text is checked straight after the pull, before the reply is awaited; once the
    // reply has arrived the label is back at its pull text.
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    EXPECT_EQ(list->footer->loadLabel->text(), LoadMoreFooter::kLoadingText);
    answered(train::kTrainNumberInfo, before);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"timeQuantum", "12:0-24:00"}, {"page", "2"}}));
    // Ten rows plus two reach the TOTAL of 12, which is why the footer is taken away below.
    EXPECT_EQ(list->trainList.size(), 12u);
    // The list takes its cost from the item of INSURE 15, where the form looks for 10.
    EXPECT_EQ(list->insureCost, "20");
    EXPECT_EQ(list->footer->loadLabel->text(), LoadMoreFooter::kPullText);
    EXPECT_EQ(list->tableView->tableFooterView(), nullptr);
    before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.pullToLoadMore());
    // There is no reply to wait for, so time is given for a request to go out before the count is
    // compared.
    advance(2);
    EXPECT_EQ(sent(train::kTrainNumberInfo), before);

    // The next day asks for page 1 with the other days' span and replaces the rows.
    answerTrains({page("1", "G", 3, "3")});
    ASSERT_TRUE(driver.tap("后一天")) << driver.lastError();
    // The count from before the last pull still serves, since that pull sent nothing.
    answered(train::kTrainNumberInfo, before);
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo,
                              {{"outDate", "2026-12-14"}, {"timeQuantum", "00:00-24:00"}, {"page", "1"}}));
    // Three and not fifteen: a reply to page 1 replaces the rows, and only later pages are
    // appended.
    EXPECT_EQ(list->trainList.size(), 3u);
    EXPECT_EQ(list->dateLabel->text(), "2026-12-14");
    EXPECT_TRUE(list->prevBtn->isEnabled());
    EXPECT_EQ(list->prevBtn->imageForState(ui::ControlStateNormal)->name(), "prev.png");

    // A day change that brings no trains, or no answer, leaves the day and its rows as they were; the next
    // change starts from that day.
    answerTrains({trainsReply("1", "0", "[]", "[]")});
    ASSERT_TRUE(driver.tap("后一天"));
    EXPECT_TRUE(shows("查询结果为空!"));
    EXPECT_EQ(list->trainList.size(), 3u);
    EXPECT_EQ(list->dateLabel->text(), "2026-12-14");
    // The date is checked in all three places, label, text and date value, because each of them
    // has to be put back when the change brings no trains.
    EXPECT_EQ(list->trainSearchInfo->outDateStr, "2026-12-14");
    EXPECT_EQ(train::dayText(list->trainSearchInfo->outDate), "2026-12-14");
    advance(3);
    // The dropped reply stands for no answer at all. The scripts are cleared afterwards so that
    // the handler answers the presses that follow.
    backend->script(train::kTrainNumberInfo, sim::ScriptedReply::drop());
    before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.tap("前一天"));
    answered(train::kTrainNumberInfo, before);
    advance(3);
    EXPECT_EQ(list->dateLabel->text(), "2026-12-14");
    EXPECT_TRUE(list->prevBtn->isEnabled());
    EXPECT_EQ(list->trainList.size(), 3u);
    backend->clearScripts();

    // Up to today + 18 days, where the next day is off; back to today asks for today's span again.
    answerTrains({page("1", "G", 1, "1")});
    // The list stands on 14 December, one day after today, so seventeen more presses lead to the
    // 31st, which is today plus 18. Each reply is awaited because the next step counts from the
    // day last accepted.
    for (int day = 2; day <= 18; ++day) {
        before = sent(train::kTrainNumberInfo);
        list->nextBtnPressed();
        answered(train::kTrainNumberInfo, before);
    }
    EXPECT_EQ(list->dateLabel->text(), "2026-12-31");
    EXPECT_FALSE(list->nextBtn->isEnabled());
    EXPECT_EQ(list->nextBtn->imageForState(ui::ControlStateNormal)->name(), "next_ina.png");
    // A disabled button cannot be tapped, so the driver's refusal is the expected result here.
    EXPECT_FALSE(driver.tap("后一天"));
    // Eighteen steps lead from the 31st back to the 13th, where the previous day is off again.
    for (int day = 18; day > 0; --day) {
        before = sent(train::kTrainNumberInfo);
        list->prevBtnPressed();
        answered(train::kTrainNumberInfo, before);
    }
    EXPECT_EQ(list->dateLabel->text(), "2026-12-13");
    EXPECT_FALSE(list->prevBtn->isEnabled());
    EXPECT_TRUE(expectRequest(train::kTrainNumberInfo, {{"outDate", "2026-12-13"}, {"timeQuantum", "12:0-24:00"}}));

    // Nobody logged in: only the name is sent.
    ModelUserInfo::ClearUserInfoDic();
    ASSERT_TRUE(driver.tap("后一天"));
    // This waits a fixed time and then reads the last request; the check concerns only what was
    // sent, not how it was answered.
    advance(2);
    const auto request = last(train::kTrainNumberInfo);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->field("mobileNo"), std::nullopt);
    EXPECT_EQ(request->field("outCity"), std::nullopt);
}

}  // namespace
