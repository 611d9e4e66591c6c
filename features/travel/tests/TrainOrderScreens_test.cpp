// The order road's screens one by one: the passenger editor's checks and requests, the passenger book's ticks
// and hand-back, the order form's seats, prices, passengers, contact and checks, and the order history's pages.
#include <gtest/gtest.h>

#include "features/travel/PlaneViewController/PassengerViewController/PassengerViewController.h"
#include "features/travel/tests/TrainOrderWorld.h"
#include "features/travel/train/TrainOrderHistoryCell.h"
#include "features/travel/train/TrainPassengerCell.h"
#include "platform/ui/Image.h"

namespace {

// Tests each screen of the order road by itself: the passenger editor, the passenger book, the
// order form, the plane side's passenger list and the order history. A test usually sets the
// backend's reply, pushes a screen, acts on it through the driver, and then checks the screen's
// state and the request sent. Some replies are held in shared pointers that the test changes
// between steps, so the same handler answers differently later on. Request counts are read before
// the act that sends, because a reply can arrive before a tap returns.
class TrainOrderScreens : public TrainOrderWorld {};

TEST_F(TrainOrderScreens, TheEditorChecksNameIdAndPhoneInOrder) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        const char* pid;
        const char* phone;
        const char* message;  // a short message; "" with `alert`; "" without it: sent
        const char* alert;
    };
    const char* kPid = "110105199003071228";
    // Missing entries are reported in the order name, ID number, phone, as the first three rows
    // show. A wrong name gives a short message, while a wrong number or ID gives an alert. In the
    // last row an upper-case X in the eighteenth place is accepted; a lower-case one, or an X in
    // the seventeenth place, is not.
    const Case kCases[] = {
        {"", "", "", "请输入乘客姓名", ""},
        {"李明", "", "", "请输入证件号码", ""},
        {"李明", kPid, "", "请输入手机号码", ""},
        {"李", kPid, "13911112222", "请输入正确的姓名", ""},
        {"欧阳明月华", kPid, "13911112222", "请输入正确的姓名", ""},
        {"李a", kPid, "13911112222", "请输入正确的姓名", ""},
        {"李 明", kPid, "13911112222", "请输入正确的姓名", ""},
        {"李·明", kPid, "13911112222", "请输入正确的姓名", ""},
        {"李明", kPid, "1391111222", "", "提示/输入的手机号码格式错误。"},
        {"李明", kPid, "139111122223", "", "提示/输入的手机号码格式错误。"},
        {"李明", kPid, "1391111|222", "", "提示/输入的手机号码格式错误。"},
        {"李明", "11010519900307122", "13911112222", "", "提示/输入的证件号码格式错误。"},
        {"李明", "11010519900307122^", "13911112222", "", "提示/输入的证件号码格式错误。"},
        // An ID number is 17 digits and then a digit or "X"; a mobile number 11 digits, the first a 1.
        {"李明", "abcdefghijklmnopqr", "13911112222", "", "提示/输入的证件号码格式错误。"},
        {"李明", "11010519900307122x", "13911112222", "", "提示/输入的证件号码格式错误。"},
        {"李明", "1101051990030712X8", "13911112222", "", "提示/输入的证件号码格式错误。"},
        {"李明", kPid, "abcdefghijk", "", "提示/输入的手机号码格式错误。"},
        {"李明", kPid, "23911112222", "", "提示/输入的手机号码格式错误。"},
        {"欧阳明月", "11010519900307122X", "19911112222", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.pid + "/" + c.phone);
        // Each row gets an editor of its own, so nothing typed for one row can help the next one
        // pass.
        auto editor = push<TrainPassengerAddViewController>("TrainPassengerAddViewController");
        ASSERT_TRUE(editor);
        EXPECT_EQ(driver.title(), "新增乘客");
        EXPECT_EQ(editor->pidType->text(), "二代身份证");
        // An empty entry is left untouched instead of being typed, so the check meets a field that
        // was never filled.
        if (*c.name) { ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kNamePrompt, c.name)); }
        if (*c.pid) { ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPidPrompt, c.pid)); }
        if (*c.phone) { ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPhonePrompt, c.phone)); }
        const size_t before = sent(train::kSaveLinkMan);
        ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
        if (*c.message) {
            EXPECT_TRUE(shows(c.message));
        } else if (*c.alert) {
            EXPECT_EQ(alertTexts(), Texts{c.alert});
        } else {
            answered(train::kSaveLinkMan, before);
            // The sex, the ID type and the passenger type are never set by the test, so this also
            // fixes what the editor sends by default.
            EXPECT_TRUE(expectRequest(train::kSaveLinkMan, {{"mobileNo", kMobileNo},
                                                            {"linkManName", c.name}, {"linkManSex", "男"},
                                                            {"cardType", "二代身份证"}, {"cardNum", c.pid},
                                                            {"linkManType", "成人"}, {"linkManPhone", c.phone},
                                                            {"sequenceNum", "888"}}));
        }
        // An alert must leave the count where it was, and an accepted row must raise it by exactly
        // one, so a doubled save would fail here.
        if (!*c.message || *c.alert) { EXPECT_EQ(sent(train::kSaveLinkMan), before + (*c.alert ? 0 : 1)); }
        quiet();
        // The pop is not animated and is then settled, so the next row's push does not meet a
        // screen that is still leaving.
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(TrainOrderScreens, AChangedPassengerKeepsItsSexAndIsSentByItsNumber) {
    NEEDS_VIRTUAL_TIME();
    // The record is a woman's because the editor starts with a man by default; a lost sex would
    // show at once as "男" in the request.
    auto book = std::make_shared<fnd::Array>(fnd::Array{passenger("1001", "林晓雯", "13911112222", "女")});
    serveBook(book);
    backend->setHandler(train::kUpdateLinkMan, [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::success(train::kUpdateLinkMan, "修改成功");
    });
    // The record is set while the screen is being prepared. A passengerInfo turns the save into a
    // change request, though the title still reads "新增乘客".
    auto editor = push<TrainPassengerAddViewController>("TrainPassengerAddViewController", [&](TrainPassengerAddViewController& e) {
        e.passengerInfo = (*book)[0];
    });
    ASSERT_TRUE(editor);
    EXPECT_EQ(driver.title(), "新增乘客");
    EXPECT_FALSE(editor->isMale);
    EXPECT_EQ(editor->name->text(), "林晓雯");
    // The type sheet: its picker and its one button.
    ASSERT_TRUE(driver.tap(editor->pidTypeBtn));
    advance(1);
    ASSERT_EQ(driver.actionSheets().size(), 1u);
    EXPECT_EQ(driver.actionSheets()[0]->title(), "请选择证件类型");
    EXPECT_EQ(driver.actionSheets()[0]->tag(), 1900);
    ASSERT_TRUE(driver.pressAlertButton("确认")) << driver.lastError();
    advance(1);
    EXPECT_EQ(editor->pidType->text(), "二代身份证");

    ASSERT_TRUE(driver.clear("13911112222"));
    ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPhonePrompt, "13955556666"));
    const size_t before = sent(train::kUpdateLinkMan);
    ASSERT_TRUE(driver.tap("保存"));
    ASSERT_TRUE(waitFor([&] { return sent(train::kUpdateLinkMan) > before; }));
    EXPECT_TRUE(expectRequest(train::kUpdateLinkMan, {{"mobileNo", kMobileNo},
                                                      {"linkManNum", "1001"}, {"linkManName", "林晓雯"},
                                                      {"linkManSex", "女"}, {"cardType", "二代身份证"},
                                                      {"cardNum", "110105199003071228"}, {"linkManType", "成人"},
                                                      {"linkManPhone", "13955556666"}, {"sequenceNum", "888"}}));
    // The fields are kept as a list of pairs in the order they were sent, so the position can be
    // checked here. The size is asserted first because the next lines index into the list.
    const auto fields = last(train::kUpdateLinkMan)->fields;
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields[0].first, "mobileNo");
    EXPECT_EQ(fields[1].first, "linkManNum") << "right after mobileNo";
    ASSERT_TRUE(shows("修改成功"));
    EXPECT_EQ(navigation->topViewController(), editor) << "the editor stays while the message shows";
    // Long enough for the message to end, after which the editor closes by itself.
    advance(1.5);
    EXPECT_NE(navigation->topViewController(), editor);

    // A refused save keeps the editor open.
    backend->setHandler(train::kSaveLinkMan, [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::failure(train::kSaveLinkMan, "9999", "乘客已存在");
    });
    quiet();
    auto adding = push<TrainPassengerAddViewController>("TrainPassengerAddViewController");
    ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kNamePrompt, "王芳"));
    ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPidPrompt, "440301199912120021"));
    ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPhonePrompt, "13600001111"));
    ASSERT_TRUE(driver.tap(adding->femaleBtn));
    ASSERT_TRUE(driver.tap("保存"));
    ASSERT_TRUE(shows("乘客已存在"));
    // Only the field of interest is listed; here it is the sex chosen with the button, in place of
    // the default.
    EXPECT_TRUE(expectRequest(train::kSaveLinkMan, {{"linkManSex", "女"}}));
    // Twice the time after which the successful save above had closed its editor, so an editor
    // that is still open now will stay open.
    advance(3);
    EXPECT_EQ(navigation->topViewController(), adding);
}

TEST_F(TrainOrderScreens, TheBookTicksFiveAtMostAndHandsBackTheRightList) {
    NEEDS_VIRTUAL_TIME();
    auto book = std::make_shared<fnd::Array>();
    const char* kNames[] = {"赵一", "钱二", "孙三", "李四", "周五", "吴六", "郑七"};
    // The numbers run from 101 to 107 in the order of the names, so 孙三 is 103, the number expected
    // in the delete request further down.
    for (int i = 0; i < 7; ++i) book->push_back(passenger(std::to_string(101 + i), kNames[i]));
    serveBook(book);
    auto form = openOrderForm();
    ASSERT_TRUE(form);
    // A passenger the book no longer holds: it stays ticked, counts toward five and goes back on confirm.
    form->insertPassengers({passenger("999", "旧人")});

    // Opens the book from the form and waits for its fetch. It uses EXPECT and not ASSERT because
    // a lambda that returns a value cannot leave through ASSERT; the caller checks the returned
    // screen.
    const auto openBook = [&] {
        const size_t before = sent(train::kHistoryLinkMan);
        EXPECT_TRUE(driver.selectRow(TrainOrderViewController::kAddPassengerRow)) << driver.lastError();
        answered(train::kHistoryLinkMan, before);
        return top<TrainPassengerViewController>();
    };
    auto list = openBook();
    ASSERT_TRUE(list);
    EXPECT_EQ(driver.title(), "乘客列表");
    // Each passenger has a section of its own, so index paths into this table are {passenger, 0}.
    EXPECT_EQ(list->passengerTableView->numberOfSections(), 7);
    // Four ticks and 旧人, who has no row to show a mark on, already make five. The next tick is
    // therefore refused, although only four rows are marked.
    for (const char* name : {"赵一", "钱二", "孙三", "李四"}) ASSERT_TRUE(driver.selectRow(name)) << driver.lastError();
    EXPECT_EQ(markedRows(), (Texts{"赵一", "钱二", "孙三", "李四"}));
    ASSERT_TRUE(driver.selectRow("周五"));
    EXPECT_TRUE(shows("最多只能选择5位乘客!"));
    EXPECT_EQ(list->selectPassengers.size(), 5u);
    quiet();
    ASSERT_TRUE(driver.selectRow("钱二"));  // untick one, then the sixth goes in
    ASSERT_TRUE(driver.selectRow("周五"));
    // The list keeps the order of ticking: 钱二 leaves his place, and 周五 goes to the end.
    EXPECT_EQ(names(list->selectPassengers), (Texts{"旧人", "赵一", "孙三", "李四", "周五"}));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    ASSERT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(names(form->passengersList), (Texts{"旧人", "赵一", "孙三", "李四", "周五"}));
    // Five passengers and the row that adds one.
    EXPECT_EQ(form->passengerTableView->numberOfRowsInSection(0), 6);

    // New ticks and a delete, then back: the earlier list minus the deleted passenger, with refreshed records.
    (*book)[0] = passenger("101", "赵一", "13000000000");
    list = openBook();
    ASSERT_TRUE(list);
    EXPECT_EQ(markedRows(), (Texts{"赵一", "孙三", "李四", "周五"}));
    // Index 1 is 赵一, as 旧人 stands first. The form had handed over the old number, and the book's
    // newer record replaced it.
    EXPECT_EQ(list->confirmPassengers[1]["MOBILENO"].stringValue(), "13000000000") << "refreshed when its row was built";
    ASSERT_TRUE(driver.selectRow("吴六"));
    EXPECT_TRUE(shows("最多只能选择5位乘客!"));
    quiet();
    // These two ticks are never confirmed. They must have no effect on the form once the book is
    // left with the back button.
    ASSERT_TRUE(driver.selectRow("赵一"));
    ASSERT_TRUE(driver.selectRow("吴六"));
    const size_t deletes = sent(train::kDeleteLinkMan), fetches = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.swipeToDelete(list->passengerTableView, {2, 0})) << driver.lastError();  // 孙三
    answered(train::kDeleteLinkMan, deletes);
    EXPECT_TRUE(expectRequest(train::kDeleteLinkMan, {{"mobileNo", kMobileNo}, {"linkManNum", "103"}}));
    EXPECT_EQ(list->passengerTableView->numberOfSections(), 6);
    EXPECT_EQ(sent(train::kHistoryLinkMan), fetches) << "the row goes locally, the book is not fetched";
    // The delete takes 孙三 out of the ticks as well. 赵一 is gone because he was unticked, and 吴六 is
    // there because he was ticked after him.
    EXPECT_EQ(names(list->selectPassengers), (Texts{"旧人", "李四", "周五", "吴六"}));
    ASSERT_TRUE(driver.goBack());
    advance(1);
    ASSERT_EQ(navigation->topViewController(), form);
    // Going back drops the unconfirmed changes, so 赵一 returns and 吴六 does not. The delete still
    // counts, since 孙三 no longer exists on the server; keeping him would put a deleted passenger
    // into the order.
    EXPECT_EQ(names(form->passengersList), (Texts{"旧人", "赵一", "李四", "周五"}));
    EXPECT_EQ(form->passengersList[1]["MOBILENO"].stringValue(), "13000000000");

    // Editing mode shows each row's change button, which opens the editor with that record.
    list = openBook();
    ASSERT_TRUE(list);
    auto cell = std::dynamic_pointer_cast<TrainPassengerCell>(list->passengerTableView->cellForRow({1, 0}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->updateBtn->isHidden());
    ASSERT_TRUE(driver.tap("编辑"));
    EXPECT_TRUE(list->passengerTableView->isEditing());
    // The cell is looked up again, since switching to editing may have replaced the one found
    // before.
    cell = std::dynamic_pointer_cast<TrainPassengerCell>(list->passengerTableView->cellForRow({1, 0}));
    ASSERT_FALSE(cell->updateBtn->isHidden());
    EXPECT_EQ(cell->updateBtn->tag(), 10001);
    ASSERT_TRUE(driver.tap(cell->updateBtn));
    advance(1);
    auto editor = top<TrainPassengerAddViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name->text(), "钱二");
}

TEST_F(TrainOrderScreens, TheBookSaysWhenItIsEmptyAndKeepsItsRows) {
    NEEDS_VIRTUAL_TIME();
    auto book = std::make_shared<fnd::Array>(fnd::Array{passenger("1", "赵一")});
    serveBook(book);
    auto list = push<TrainPassengerViewController>("TrainPassengerViewController");
    ASSERT_TRUE(list);
    // The first fetch has to be in before the shared book is emptied, or there would be no row
    // whose survival could be checked.
    ASSERT_TRUE(waitFor([&] { return list->passengerList.size() == 1; }));
    quiet();
    book->clear();
    list->getHistoryLinkMan();
    EXPECT_TRUE(shows("查询结果为空!"));
    EXPECT_EQ(list->passengerList.size(), 1u);
    quiet();
    // When the server refuses the delete, the row must stay, or the screen would show fewer
    // passengers than the server still holds.
    backend->setHandler(train::kDeleteLinkMan, [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::failure(train::kDeleteLinkMan, "9999", "删除失败");
    });
    ASSERT_TRUE(driver.swipeToDelete(list->passengerTableView, {0, 0}));
    EXPECT_TRUE(shows("删除失败"));
    EXPECT_EQ(list->passengerList.size(), 1u);
}

TEST_F(TrainOrderScreens, TheFormShowsTheBookableSeatsAndPrices) {
    NEEDS_VIRTUAL_TIME();
    auto form = openOrderForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "订单填写");
    EXPECT_EQ(form->trainNoLabel->text(), "G101 (高铁)");
    EXPECT_EQ(form->trainDateLabel->text(), "2026-12-15    星期二");
    EXPECT_EQ(form->visibleSeats.size(), 2u);
    EXPECT_EQ(form->selectedSeatIndex, 0);
    // The first bookable seat is chosen from the start, so a price is shown before there is any
    // passenger to count.
    EXPECT_EQ(form->passengerLabel->text(), "88.8元 (票价) * 0人");
    EXPECT_EQ(form->totalPriceLabel->text(), "共计0元 (Marvesto: 20元/人)");
    EXPECT_EQ(form->contactList, (std::vector<std::string>{"测试用户", kMobileNo}));

    form->insertPassengers({passenger("1", "赵一"), passenger("2", "钱二"), passenger("3", "孙三")});
    EXPECT_EQ(form->totalPriceLabel->text(), "共计326.4元 (Marvesto: 20元/人)");
    const double contactTop = form->contactView->frame().origin.y;
    // The contact block moves down by 68 for each passenger row, 204 for three, so that the
    // growing table does not cover it.
    EXPECT_EQ(contactTop, form->contactViewOrignalY + 3 * 68);
    // The chosen seat's button again changes nothing; the other one moves the tick and the price.
    ASSERT_TRUE(driver.tap(driver.findByLabel("二等座选择")));
    EXPECT_EQ(form->selectedSeatIndex, 0);
    ASSERT_TRUE(driver.tap(driver.findByLabel("一等座选择")));
    EXPECT_EQ(form->selectedSeatIndex, 1);
    EXPECT_EQ(form->passengerLabel->text(), "143.2元 (票价) * 3人");
    // (143.20 + 20) * 3 = 489.6. Both lines have to be computed again when the seat changes, not
    // only when the passengers do.
    EXPECT_EQ(form->totalPriceLabel->text(), "共计489.6元 (Marvesto: 20元/人)");
    // This is the first seat's button after the choice has moved on, so "tick.png" is the picture
    // of a seat that is not chosen.
    auto first = std::dynamic_pointer_cast<ui::Button>(form->seatTableView->viewWithTag(100000));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->imageForState(ui::ControlStateNormal)->name(), "tick.png");

    // Deleting the second of three: exactly that one; the rows below take their new tags.
    ASSERT_TRUE(driver.tap(driver.findByLabel("删除钱二")));
    EXPECT_EQ(names(form->passengersList), (Texts{"赵一", "孙三"}));
    // 孙三 was third and is now second, so the second tag must find his button. With a stale tag, a
    // tap on it could act on the wrong passenger.
    EXPECT_EQ(form->passengerTableView->viewWithTag(10001)->accessibilityLabel(), "删除孙三");
    EXPECT_EQ(form->contactView->frame().origin.y, form->contactViewOrignalY + 2 * 68);
    EXPECT_EQ(form->passengerLabel->text(), "143.2元 (票价) * 2人");
}

TEST_F(TrainOrderScreens, TheFormChecksPassengersAndContactBeforeItSends) {
    NEEDS_VIRTUAL_TIME();
    // The "10" given here comes back as the last field of the passenger entry in the request.
    auto form = openOrderForm(trainInfo("10"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.tap("提交订单"));
    EXPECT_TRUE(shows("请添加乘客!"));
    quiet();
    form->insertPassengers({passenger("1", "赵一")});
    struct Case {
        const char* name;
        const char* phone;
        const char* message;  // "" sent
    };
    // A name with a delimiter gets the same message as a missing contact. The phone ending in a
    // caret gets the format message instead, so its format is checked before the texts are joined.
    // A name of one space counts as filled in and is sent.
    const Case kCases[] = {{"", "13800138000", "请完善联系人信息!"},
                           {"张三", "", "请完善联系人信息!"},
                           {"张|三", "13800138000", "请完善联系人信息!"},
                           {"张三", "1380013800", "输入的手机号码格式错误。"},
                           {"张三", "138001380001", "输入的手机号码格式错误。"},
                           {"张三", "1380013800^", "输入的手机号码格式错误。"},
                           {"张^三", "13800138000", "请完善联系人信息!"},
                           {"张三", "abcdefghijk", "输入的手机号码格式错误。"},
                           {"张三", "23800138000", "输入的手机号码格式错误。"},
                           {" ", "19912345678", ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.phone);
        // All rows share one form, so what the last row typed is cleared first. An ASSERT in this
        // lambda leaves the lambda only, not the test.
        const auto field = [&](const char* label, const char* text) {
            auto f = std::dynamic_pointer_cast<ui::TextField>(driver.findField(label));
            ASSERT_TRUE(f);
            ASSERT_TRUE(driver.clear(f));
            if (*text) { ASSERT_TRUE(driver.type(f, text)); }
        };
        field("联系人", c.name);
        field("联系手机", c.phone);
        const size_t before = sent(train::kSaveTrainOrder);
        ASSERT_TRUE(driver.tap("提交订单"));
        if (*c.message) {
            EXPECT_TRUE(shows(c.message));
            // A refused form must not reach the server at all, since a request there would book an
            // order.
            EXPECT_EQ(sent(train::kSaveTrainOrder), before);
        } else {
            answered(train::kSaveTrainOrder, before);
            // The price goes out as "88.80", just as the server gave it, while the label on the
            // form reads 88.8.
            EXPECT_TRUE(expectRequest(train::kSaveTrainOrder,
                                      {{"mobileNo", kMobileNo},
                                       {"trainInfo", "G101|2026-12-15|北京南|上海虹桥|07:00|11:48"},
                                       {"passenageInfo", "成人|赵一|二代身份证|110105199003071228|13911112222|二等座|88.80|5|5|10"},
                                       {"contactInfo", " |19912345678"}, {"expInfo", "0|||||"}}));
        }
        quiet();
        // Only an accepted order leaves the form, for the payment screen. Returning to the form
        // itself keeps it usable for any row added after this one.
        if (navigation->topViewController() != form) {
            navigation->popToViewController(form, false);
            driver.settle();
        }
    }
}

// The server's AMOUNT is charged exactly; one with a fraction of a fen, or none, is refused before any
// request. The shown total is computed exactly too (five passengers at 99999.99: 500099.95, not the single
// precision's 500099.97).
TEST_F(TrainOrderScreens, TheServersAmountIsChargedExactlyAndTheTotalComputedExactly) {
    NEEDS_VIRTUAL_TIME();
    fnd::Value info = trainInfo();
    info.dictionary()->set("SEAT", json(R"([{"NAME":"二等座","PRICE":"99999.99","RESERVE":"1"}])"));
    // The handler reads this value at each request, so every row below sets its own answer without
    // a new handler.
    auto reply = std::make_shared<fnd::Value>();
    backend->setHandler(train::kSaveTrainOrder, [reply](const sim::BackendRequest&, sim::BackendSimulator&) {
        sim::BackendReply answer = sim::BackendReply::success(train::kSaveTrainOrder);
        answer.jsonData(*reply);
        return answer;
    });
    auto form = openOrderForm(info);
    ASSERT_TRUE(form);
    form->insertPassengers({passenger("1", "赵一"), passenger("2", "钱二"), passenger("3", "孙三"), passenger("4", "李四"),
                            passenger("5", "周五")});
    // (99999.99 + 20) * 5 = 500099.95, a total with more digits than single precision can hold.
    EXPECT_EQ(form->totalPriceLabel->text(), "共计500099.95元 (Marvesto: 20元/人)");
    form->insertPassengers({passenger("1", "赵一")});
    struct Case {
        fnd::Value amount;
        const char* orderAmt;  // empty: refused with "订单金额有误"
    };
    // Text and number are both accepted: "326.40" gives 32640 fen, and the number 12.3 gives 1230.
    // "1.005" would be 100.5 fen and is refused instead of rounded; text after the digits, a
    // negative amount, zero and a missing amount are refused too.
    const Case kCases[] = {
        {fnd::Value("326.40"), "32640"}, {fnd::Value("1.05"), "105"},        {fnd::Value("0.01"), "1"},
        {fnd::Value("1.10"), "110"},     {fnd::Value("12.30"), "1230"},      {fnd::Value("0.1"), "10"},
        {fnd::Value("99999.99"), "9999999"}, {fnd::Value(12.3), "1230"},    {fnd::Value("1.005"), ""},
        {fnd::Value("12abc"), ""},       {fnd::Value("-5"), ""},             {fnd::Value("0"), ""},
        {fnd::Value(), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.amount.description());
        fnd::Value bean{{"ORDERID", "T42"}};
        // For the last row the key is left out entirely, which differs from an empty AMOUNT.
        if (!c.amount.isNil()) bean.dictionary()->set("AMOUNT", c.amount);
        *reply = fnd::Value{{"resultBean", bean}};
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("提交订单"));
        if (*c.orderAmt) {
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
        } else {
            EXPECT_TRUE(shows("订单金额有误"));
            // The train order has been saved by now; what must not follow is a payment request
            // with an amount that could not be read.
            EXPECT_EQ(sent("RequestOrder"), before);
        }
        quiet();
        EXPECT_EQ(navigation->topViewController(), form);
    }
}

TEST_F(TrainOrderScreens, TheServersAmountGoesToPaymentInWholeFenAndARefusalKeepsTheForm) {
    NEEDS_VIRTUAL_TIME();
    // The reply starts as a refusal and is overwritten later. The handler copies it at each
    // request, so the second submission meets the success.
    auto reply = std::make_shared<sim::BackendReply>(sim::BackendReply::failure(train::kSaveTrainOrder, "9999", "余票不足"));
    backend->setHandler(train::kSaveTrainOrder, [reply](const sim::BackendRequest&, sim::BackendSimulator&) { return *reply; });
    auto form = openOrderForm();
    ASSERT_TRUE(form);
    form->insertPassengers({passenger("1", "赵一")});
    ASSERT_TRUE(driver.tap("提交订单"));
    EXPECT_TRUE(shows("余票不足"));
    EXPECT_EQ(navigation->topViewController(), form);
    // The passenger must survive the refusal, because the next tap submits the same form again
    // without filling it in.
    EXPECT_EQ(form->passengersList.size(), 1u);
    quiet();
    *reply = sim::BackendReply::success(train::kSaveTrainOrder);
    reply->jsonData(json(R"({"resultBean":{"AMOUNT":"1.05","ORDERID":"T42"}})"));
    ASSERT_TRUE(driver.tap("提交订单"));
    ASSERT_TRUE(paymentScreen()) << driver.screenText();
    const auto order = ModelQmOrder::shareModelOrder();
    // The server's 1.05 is charged, 105 fen, whatever total the form has shown from its seat
    // price.
    EXPECT_EQ(order->orderAmount, 105);
    EXPECT_EQ(order->merchantId, "0004000004");
    EXPECT_EQ(order->productId, "0000000000");
    EXPECT_EQ(order->merchantName, "火车票订单");
    EXPECT_EQ(order->orderDesc, "T42");
    EXPECT_EQ(order->orderRemark, "");
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0004000004"}, {"orderAmt", "105"}, {"orderDesc", "T42"}}));
}

TEST_F(TrainOrderScreens, APickedContactReplacesBothFields) {
    NEEDS_VIRTUAL_TIME();
    dev::AddressBookSimulator::setPeople({dev::Person{"三", std::nullopt, "张", {{dev::kPhoneLabelMobile, "139-0000-1111"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    auto form = openOrderForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.tap("通讯录"));
    advance(1);
    ASSERT_TRUE(driver.selectRow("三 张")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    // Checked twice, here in the list that the order is built from and below in the visible field.
    // If the two drifted apart, the user would see one number and send another.
    EXPECT_EQ(form->contactList[1], "13900001111");
    EXPECT_NE(form->contactList[0], "测试用户");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::TextField>(driver.findField("联系手机"))->text(), "13900001111");
}

// The plane order form's side of the plane list: the records handed to it.
struct PlaneFormStandIn : PassengerDelegate {
    std::vector<std::string> chosen;
    // Keeps just the names, in the order they arrive, which is enough to tell that one tap handed
    // over one record.
    void passengerViewControllerDidSelectContact(PassengerViewController&, const train::LinkManRecord& record) override {
        chosen.push_back(record["CNAME"].stringValue());
    }
};

TEST_F(TrainOrderScreens, ThePlaneListShowsTheWholeIdHandsOneRecordAndRefetchesAfterADelete) {
    NEEDS_VIRTUAL_TIME();
    auto book = std::make_shared<fnd::Array>(fnd::Array{passenger("1", "赵一"), passenger("2", "钱二")});
    serveBook(book);
    auto form = std::make_shared<PlaneFormStandIn>();
    size_t fetches = sent(train::kHistoryLinkMan);
    auto list = push<PassengerViewController>("PassengerViewController", [&](PassengerViewController& l) { l.delegate = form; });
    ASSERT_TRUE(list);
    answered(train::kHistoryLinkMan, fetches);
    EXPECT_EQ(driver.title(), "乘客列表");
    EXPECT_EQ(list->layoutName(), "PassengerViewController");
    // Unlike the order road's book, this list puts its passengers into one section, so index paths
    // here are {0, passenger}.
    ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 2);
    auto row = std::dynamic_pointer_cast<PassengerCell>(list->tableView->cellForRow({0, 1}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->idLabel->text(), "110105199003071228") << "whole";
    EXPECT_EQ(row->phoneLabel->text(), "13911112222");

    fetches = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.swipeToDelete(list->tableView, {0, 0}));
    EXPECT_TRUE(shows("删除成功"));
    // After a delete this list asks the server again, where the order road's book only removes the
    // row. The count was therefore read before the swipe.
    answered(train::kHistoryLinkMan, fetches);
    EXPECT_EQ(list->listArray.size(), 1u);

    // "新增" opens the editor; back on the list, the book is fetched again.
    ASSERT_TRUE(driver.tap("新增"));
    advance(1);
    ASSERT_TRUE(top<TrainPassengerAddViewController>());
    // Read right before going back, so that only the fetch made on the list's return can satisfy
    // the wait.
    fetches = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.goBack());
    answered(train::kHistoryLinkMan, fetches);

    // An empty book: no rows and no message. One tap hands the record over and closes the list.
    ASSERT_TRUE(driver.selectRow("钱二"));
    advance(1);
    EXPECT_EQ(form->chosen, std::vector<std::string>{"钱二"});
    EXPECT_NE(navigation->topViewController(), list);
    book->clear();
    list = push<PassengerViewController>("PassengerViewController");
    // The return from the editor used the first request after the count; the new list's own fetch
    // is the second.
    answered(train::kHistoryLinkMan, fetches + 1);
    EXPECT_EQ(list->tableView->numberOfRowsInSection(0), 0);
    // The order road's book shows "查询结果为空!" in this case, while this list stays silent.
    EXPECT_TRUE(overlayTexts().empty());
}

// Twenty orders for the history, eight a page, as the server sends them.
void serveTwentyOrders(sim::BackendSimulator& backend) {
    // Page p holds the orders from (p - 1) * 8 up to p * 8, cut off at 20: page 1 has 0 to 7, page
    // 2 has 8 to 15, page 3 only 16 to 19, and any later page is empty. A request without a page
    // is answered as page 1. Order 0 differs from the others in state and amount, which gives the
    // cell test its odd row.
    backend.setHandler(train::kHistoryOrderList, [](const sim::BackendRequest& request, sim::BackendSimulator&) {
        const long long page = fnd::Value(request.field("page").value_or("1")).integerValue();
        fnd::Array rows;
        for (long long i = (page - 1) * 8; i < page * 8 && i < 20; ++i) {
            rows.push_back(fnd::Value{{"TRAIN_NO", "G" + std::to_string(100 + i)}, {"DEP", "北京南"}, {"ARR", "上海虹桥"},
                                      {"GO_TIME", "07:00"}, {"TO_TIME", "11:48"}, {"GO_DATE", "2026-12-01"},
                                      {"STATE", i == 0 ? "待出票" : "已出票"}, {"AMOUNT", i == 0 ? "12.5" : "553.5"}});
        }
        sim::BackendReply reply = sim::BackendReply::success(train::kHistoryOrderList);
        reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"DATA", fnd::Value(std::move(rows))}, {"PAGE", std::to_string(page)},
                                                            {"TOTAL", "20"}, {"PAGESIZE", "8"}}}});
        return reply;
    });
}

TEST_F(TrainOrderScreens, TheHistoryPagesByEightAndRefreshAsksTheSamePage) {
    NEEDS_VIRTUAL_TIME();
    serveTwentyOrders(*backend);
    const size_t before = sent(train::kHistoryOrderList);
    auto history = push<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
    ASSERT_TRUE(history);
    answered(train::kHistoryOrderList, before);
    EXPECT_EQ(driver.title(), "近一个月订单");
    // The range is one month back from the test clock's day, 2026-12-13, with both ends sent as
    // plain dates.
    EXPECT_TRUE(expectRequest(train::kHistoryOrderList, {{"mobileNo", kMobileNo},
                                                         {"beginDate", "2026-11-13"}, {"endDate", "2026-12-13"},
                                                         {"page", "1"}, {"pageSize", "8"}}));
    EXPECT_EQ(history->list.size(), 8u);
    // The footer is read only after a display pass, so that the table has been laid out with its
    // new rows.
    ui::View::runDisplayPass();
    EXPECT_EQ(history->tableView->tableFooterView(), history->footer->loadFooterView);
    // The unknown state keeps its colour and has no picture; the amount is shown as sent.
    auto row = std::dynamic_pointer_cast<TrainOrderHistoryCell>(history->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->amount->text(), "￥12.5");
    // The colour is compared with that of a fresh label, so the test does not depend on what the
    // default colour is.
    EXPECT_EQ(row->state->textColor().red, ui::Label().textColor().red);
    EXPECT_FALSE(row->stateBackground->image());
    row = std::dynamic_pointer_cast<TrainOrderHistoryCell>(history->tableView->cellForRow({1, 0}));
    EXPECT_EQ(row->stateBackground->image()->name(), "train_order_already.png");

    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    answered(train::kHistoryOrderList, before + 1);
    EXPECT_TRUE(expectRequest(train::kHistoryOrderList, {{"page", "2"}}));
    EXPECT_EQ(history->list.size(), 16u);
    // "刷新" asks page 2 again and appends it a second time.
    ASSERT_TRUE(driver.tap("刷新"));
    answered(train::kHistoryOrderList, before + 2);
    EXPECT_TRUE(expectRequest(train::kHistoryOrderList, {{"page", "2"}}));
    // The 16 rows and page 2's eight once more. Refresh neither clears the list nor moves the page
    // on.
    EXPECT_EQ(history->list.size(), 24u);
}

TEST_F(TrainOrderScreens, TheHistoryRemovesTheFooterOnceEveryOrderIsShown) {
    NEEDS_VIRTUAL_TIME();
    serveTwentyOrders(*backend);
    const size_t before = sent(train::kHistoryOrderList);
    auto history = push<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
    ASSERT_TRUE(history);
    answered(train::kHistoryOrderList, before);
    // Page 1 is already in, so page 2 waits for the request past before + 1, and page 3 for the
    // one past before + 2.
    for (size_t page = 2; page <= 3; ++page) {
        ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
        answered(train::kHistoryOrderList, before + page - 1);
        EXPECT_TRUE(expectRequest(train::kHistoryOrderList, {{"page", std::to_string(page)}}));
    }
    EXPECT_EQ(history->list.size(), 20u);
    ui::View::runDisplayPass();
    // 8 + 8 + 4 rows reach the server's TOTAL of 20, and that removes the footer; the short third
    // page agrees with it.
    EXPECT_EQ(history->tableView->tableFooterView(), nullptr);
    (void)driver.pullToLoadMore();
    // Gives a request that should not happen the time to go out before the count is compared.
    advance(1);
    EXPECT_EQ(sent(train::kHistoryOrderList), before + 3) << "nothing more to load";
    // An empty later page says so and keeps the rows.
    history->page = "9";
    history->searchOrders();
    EXPECT_TRUE(shows("查询结果为空!"));
    EXPECT_EQ(history->list.size(), 20u);
}

}  // namespace
