// The gift packs and the gold-points recharge in the launched application against the simulator: the
// menu, the sending screen's checks, lookup, picture and greeting, the gift order paid by card, the received
// packs opened on the server, the details, and the recharge order.
#include <gtest/gtest.h>

#include "features/mall/gifts/GiftListVC.h"
#include "features/mall/gifts/GiftMainVC.h"
#include "features/mall/gifts/GiftSearchVC.h"
#include "features/mall/gifts/GiftSendingVC.h"
#include "features/mall/gifts/ReceiveDetailGiftVC.h"
#include "features/mall/gifts/ReceivedGiftCell.h"
#include "features/mall/gifts/SentGiftCell.h"
#include "features/mall/gifts/SentGiftDetailVC.h"
#include "features/mall/goldpoints/GoldenPointsNextVC.h"
#include "features/mall/goldpoints/GoldenPointsVC.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/testing/TestWorld.h"

namespace {

// Compares only the start of the name, so an extension or suffix may follow. "giftLogo" would
// therefore also accept "giftLogoOpen", which is why the tests for a closed pack ask for
// "giftLogo.png". A missing image never matches.
bool startsWith(const ui::ImagePtr& image, const std::string& name) {
    return image && image->name().rfind(name, 0) == 0;
}

// Holds what the gift tests share: opening a row from the menu, reading the top screen by type,
// and waiting until a request has been answered. The helpers work on the application of
// FeatureWorld, so each leaves the navigation where its last step took it.
class GiftPacks : public FeatureWorld {
protected:
    // Gives null when the top screen is of another type, so one call tests both that a screen is
    // there and which one it is.
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // The menu, then one of its rows.
    void openRow(const std::string& row) {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // check the screen they expect afterwards.
        ASSERT_TRUE(openTile("GiftMainVC"));
        ASSERT_TRUE(top<GiftMainVC>()) << driver.screenText();
        ASSERT_TRUE(driver.tap(row)) << driver.lastError();
        advance(1);
    }
    std::shared_ptr<GiftSendingVC> sendingScreen() {
        openRow("免费送礼包");
        return top<GiftSendingVC>();
    }
    // Knows only the two loading texts listed here. A request with another text would not count as
    // loading, and messagesAfter could then return that text as a message.
    bool loading() const {
        for (const auto& text : overlayTexts()) {
            if (text == "正在查询,请稍候..." || text == "发送请求中,请稍候...") return true;
        }
        return false;
    }
    // The short messages showing once the count of those requests has been answered and handled.
    std::vector<std::string> messagesAfter(const std::string& name, size_t count) {
        // Counting the request is not enough, since it is counted while its loading text may still
        // be showing. The messages are read only when that text is gone. EXPECT is used because
        // ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return sent(name) >= count && !loading(); })) << name;
        return overlayTexts();
    }
    // The received list of the demo user, from the search with its default dates.
    std::shared_ptr<GiftListVC> receivedList() {
        openRow("收到的礼包");
        EXPECT_TRUE(driver.tap("查询")) << driver.lastError();
        // The list screen is waited for because it appears only some time after the search is
        // tapped.
        EXPECT_TRUE(waitFor([&] { return top<GiftListVC>() != nullptr; })) << driver.screenText();
        advance(1);
        return top<GiftListVC>();
    }
    std::vector<std::shared_ptr<ReceivedGiftCell>> receivedRows() {
        // The display pass comes before the cells are collected. Tests call this again after a
        // change instead of relying on cells collected earlier.
        ui::View::runDisplayPass();
        return driver.findAllOf<ReceivedGiftCell>();
    }
};

TEST_F(GiftPacks, TheMenuRowsOpenTheSendingScreenAndTheTwoHistories) {
    openRow("免费送礼包");
    EXPECT_TRUE(top<GiftSendingVC>());
    EXPECT_EQ(driver.title(), "免费送礼包");
    struct Case {
        const char* row;
        int giftType;
        const char* title;
    };
    // Both rows lead to the same search screen class; giftType and the title tell the two
    // histories apart.
    for (const Case& c : {Case{"我送的礼包", 0, "送出的红包"}, Case{"收到的礼包", 1, "收到的红包"}}) {
        openRow(c.row);
        auto search = top<GiftSearchVC>();
        ASSERT_TRUE(search) << c.row;
        EXPECT_EQ(search->giftType, c.giftType);
        EXPECT_EQ(driver.title(), c.title);
        const fnd::Date now = fnd::Clock::date();
        EXPECT_EQ(search->txtFeildEndDate->text(), search->DateToString(now));
        // The search starts with the last 30 days: 30 * 24 * 3600 = 2592000 seconds before now.
        // The expected texts come from the screen's own DateToString, so this checks the chosen
        // days and not the date format.
        EXPECT_EQ(search->txtFeildStartDate->text(),
                  search->DateToString(fnd::Date{now.secondsSince1970 - 30 * 24 * 3600}));
    }
}

TEST_F(GiftPacks, TheSendingScreenTakesTheTallLayoutOnlyOnATwoScale568PointScreen) {
    EXPECT_EQ(fnd::make<GiftSendingVC>()->layoutName(), "GiftSendingVC5s");  // the default 320 x 568 at 2.0
    // The scale belongs to the device and not to the screen object, so it is saved and put back
    // for whatever runs next. The check between uses EXPECT, which lets the restoring line run
    // even when it fails.
    const double scale = fnd::DeviceInfo::screenScale();
    fnd::DeviceInfo::setScreenScale(3);
    EXPECT_EQ(fnd::make<GiftSendingVC>()->layoutName(), "GiftSendingVC");
    fnd::DeviceInfo::setScreenScale(scale);
}

TEST_F(GiftPacks, ReceivedPacksGoTwoToARowAndALoneLastPackLeavesTheRightHalfHidden) {
    struct Case {
        size_t packs;
        size_t rows;
        bool lastRightShown;
    };
    // Two packs share a row, so the row count is half the packs rounded up: 1 gives 1, 2 gives 1
    // and 5 gives 3. Only an odd count leaves the last right half hidden.
    for (const Case& c : {Case{1, 1, false}, Case{2, 1, true}, Case{5, 3, false}}) {
        auto list = fnd::make<GiftListVC>();
        list->giftListType = 1;
        for (size_t i = 0; i < c.packs; ++i) {
            // The records are put into the list before it is shown, so the layout is tested
            // without a search.
            list->arrayReceiveData.push_back(fnd::Value{{"bagid", "B" + std::to_string(i)},
                                                        {"bagamount", std::to_string(i + 1) + ".00"},
                                                        {"sender", "13900139000"},
                                                        {"sendbagdate", "20151201"},
                                                        {"status", "0"}});
        }
        navigation->pushViewController(list, false);
        driver.settle();
        auto rows = receivedRows();
        ASSERT_EQ(rows.size(), c.rows) << c.packs;
        EXPECT_TRUE(driver.isVisible(rows.back()->item0)) << c.packs;
        EXPECT_EQ(driver.isVisible(rows.back()->item1), c.lastRightShown) << c.packs;
        // The left half's tag is the index of its pack: with five packs the third row starts at 2
        // * (3 - 1) = 4, the last pack.
        EXPECT_EQ(rows.back()->item0->tag(), int(2 * (c.rows - 1))) << c.packs;
        // The list is taken off again so that the next case does not find its rows.
        navigation->popViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(GiftPacks, TheRecipientChecksRunInOrderAndEqualValidNumbersAreLookedUp) {
    NEEDS_VIRTUAL_TIME();
    auto screen = sendingScreen();
    ASSERT_TRUE(screen);
    struct Case {
        const char* first;
        const char* second;
        bool leavingFirst;
        const char* message;  // "" shows nothing; nullptr: the lookup is sent
    };
    // Each case passes the checks before the one it tests. An empty second field is silent when
    // the first is left, as the user has yet to fill it, but is reported when the second itself is
    // left. The fifth pair differs in both length and content, and the length message wins:
    // "1390013900" has ten digits.
    const Case kCases[] = {
        {"13900139000", "", true, ""},
        {"", "13900139000", false, "请输入收款人手机号码!"},
        {"13900139000", "", false, "请输入收款人手机号码!"},
        {"22345678901", "22345678901", false, "请输入正确的手机号！"},
        {"13900139000", "1390013900", true, "输入的手机号码少于11位。"},
        {"13900139000", "13900139001", false, "两次输入的手机号不一致！"},
        {"13900139000", "13900139000", true, nullptr},
    };
    for (const auto& c : kCases) {
        const size_t lookups = sent("UserInfoQuery");
        screen->txtFeildMobile1->setText(c.first);
        screen->txtFeildMobile2->setText(c.second);
        // The end of editing is reported directly, which lets a case choose the field being left
        // without moving the focus.
        screen->textFieldDidEndEditing(c.leavingFirst ? *screen->txtFeildMobile1 : *screen->txtFeildMobile2);
        if (c.message) {
            // The whole list of messages is compared, so an unexpected extra one fails too; an
            // empty text stands for no message at all.
            EXPECT_EQ(overlayTexts(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
                << c.first << "/" << c.second;
            // The pause lets the message disappear before the next case and gives a lookup sent by
            // mistake time to be counted.
            advance(3);
            EXPECT_EQ(sent("UserInfoQuery"), lookups) << c.first << "/" << c.second;
        } else {
            // Waiting for the overlays to go makes sure the answer has been handled before the
            // name label is read.
            ASSERT_TRUE(waitFor([&] { return sent("UserInfoQuery") == lookups + 1 && driver.overlays().empty(); }));
            EXPECT_TRUE(expectRequest("UserInfoQuery", {{"mobileNo", "13900139000"}, {"transType", "01"}}));
            EXPECT_EQ(screen->labelReceiver->text(), "李四");
        }
    }
}

TEST_F(GiftPacks, TheLookupShowsTheNameADashForNoNameAndTheServersReason) {
    NEEDS_VIRTUAL_TIME();
    auto screen = sendingScreen();
    ASSERT_TRUE(screen);
    struct Case {
        const char* number;
        const char* label;
        std::vector<std::string> overlay;
    };
    // The second number is answered without a name, the third is refused. Both leave the dash, and
    // only the overlay tells them apart.
    const Case kCases[] = {
        {"13900139000", "李四", {}},
        {"13700137001", "--", {}},
        {"13600136000", "--", {"该手机号尚未注册"}},
    };
    for (const auto& c : kCases) {
        screen->txtFeildMobile1->setText(c.number);
        screen->txtFeildMobile2->setText(c.number);
        // The count is taken before editing ends, because that is what sends the lookup; taken
        // later it could already include it.
        const size_t before = sent("UserInfoQuery");
        screen->textFieldDidEndEditing(*screen->txtFeildMobile2);
        EXPECT_EQ(messagesAfter("UserInfoQuery", before + 1), c.overlay) << c.number;
        EXPECT_EQ(screen->labelReceiver->text(), c.label) << c.number;
        advance(3);
    }
}

TEST_F(GiftPacks, AnAddressBookPickFillsBothFieldsAndLooksTheNumberUp) {
    NEEDS_VIRTUAL_TIME();
    // The number is stored with country code, brackets, spaces and hyphens. Both fields must end
    // up with the plain eleven digits 13900139000.
    dev::AddressBookSimulator::setPeople(
        {dev::Person{"四", std::nullopt, "李", {{dev::kPhoneLabelMobile, "(+86) 139-0013-9000"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    auto screen = sendingScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("通讯录")) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.selectRow("四 李")) << driver.lastError() << driver.screenText();
    // No lookup was sent before the pick, so the first one counted must come from it, without any
    // further tap.
    EXPECT_TRUE(messagesAfter("UserInfoQuery", 1).empty());
    EXPECT_EQ(screen->txtFeildMobile1->text(), "13900139000");
    EXPECT_EQ(screen->txtFeildMobile2->text(), "13900139000");
    EXPECT_EQ(screen->labelReceiver->text(), "李四");
    advance(1);
    // The picker must have closed and returned to the same screen object, not to a new one that
    // would have lost the number.
    EXPECT_EQ(top<GiftSendingVC>(), screen);
}

TEST_F(GiftPacks, APictureSetsItsBlessTypeAndGreetingAndTheGreetingKeepsItsLimit) {
    NEEDS_VIRTUAL_TIME();
    auto screen = sendingScreen();
    ASSERT_TRUE(screen);
    // Before a choice is made the screen already has a type and a matching picture, so a pack can
    // be sent without opening the picker.
    EXPECT_EQ(screen->blessType, "9");
    EXPECT_TRUE(startsWith(screen->imageView->image(), "image9"));
    ASSERT_TRUE(driver.tap("选择礼包")) << driver.lastError();
    advance(1);
    // The send button must be out of sight while the pictures are open and back once one is
    // chosen.
    EXPECT_FALSE(driver.isVisible(screen->btnSendGift));
    ASSERT_TRUE(driver.tap(screen->giftsView->viewWithTag(4))) << driver.lastError();
    advance(1);
    EXPECT_TRUE(driver.isVisible(screen->btnSendGift));
    // The tag of the tapped picture is the key of its bless type and part of the image name, but
    // the greeting's key is one higher: tag 4 takes type "4", "image4" and greeting "5".
    EXPECT_EQ(screen->blessType, VarnelViewController::getDataList("BlessType")["4"].stringValue());
    EXPECT_EQ(screen->txtViewGiftWords->text(), VarnelViewController::getDataList("GiftWords")["5"].stringValue());
    EXPECT_TRUE(startsWith(screen->imageView->image(), "image4"));

    ASSERT_TRUE(driver.clear(screen->txtViewGiftWords)) << driver.lastError();
    // One character more than the limit is typed; the last is dropped and the first 70 stay.
    ASSERT_TRUE(driver.type(screen->txtViewGiftWords, std::string(71, 'w'))) << driver.lastError();
    EXPECT_EQ(screen->txtViewGiftWords->text(), std::string(70, 'w'));
    ASSERT_TRUE(driver.clear(screen->txtViewGiftWords));
    // The line break ends the editing and does not become part of the greeting.
    ASSERT_TRUE(driver.type(screen->txtViewGiftWords, "hi\n")) << driver.lastError();
    EXPECT_EQ(screen->txtViewGiftWords->text(), "hi");
    EXPECT_FALSE(screen->txtViewGiftWords->isFirstResponder());
}

TEST_F(GiftPacks, AGiftToTheOwnNumberIsOrderedAndPaidByCardWithItsPictureAndWords) {
    NEEDS_VIRTUAL_TIME();
    auto screen = sendingScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("本机")) << driver.lastError();
    // Filling in the own number must start the lookup by itself; the recipient has to be settled
    // before the amount check below can be reached.
    ASSERT_TRUE(waitFor([&] { return sent("UserInfoQuery") > 0 && driver.overlays().empty(); }));
    EXPECT_EQ(screen->txtFeildMobile1->text(), kMobileNo);
    EXPECT_EQ(screen->txtFeildMobile2->text(), kMobileNo);
    EXPECT_EQ(screen->labelReceiver->text(), "测试用户");
    ASSERT_TRUE(driver.tap("选择礼包"));
    advance(1);
    ASSERT_TRUE(driver.tap(screen->giftsView->viewWithTag(4)));
    advance(1);

    // The amount is checked after the recipient.
    ASSERT_TRUE(driver.tap("送出礼包")) << driver.lastError();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入正确的金额!"});
    // The message has to be gone before the next steps, as later waits expect no overlay.
    advance(3);
    ASSERT_TRUE(driver.type("请输入礼包金额", "12.34")) << driver.lastError();
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("送出礼包")) << driver.lastError();
    // The alert is read as title and message joined by a slash. It names recipient and amount, and
    // nothing has been ordered at this point.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认向【13800138000】送礼【￥12.34】元吗？"});
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    advance(1);
    // Cancelling must send no order and leave the shared order empty, so that no later payment
    // picks up its data.
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    // The amount, picture and greeting are not entered again: the screen must have kept them
    // through the cancelled attempt.
    ASSERT_TRUE(driver.tap("送出礼包"));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(paymentScreen());
    // The order carries the amount in fen, so the typed 12.34 goes out as "1234".
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000007"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000005"},
                                               {"orderAmt", "1234"},
                                               {"orderDesc", kMobileNo},
                                               {"orderRemark", "备注"}}));
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->orderType, 1u);
    EXPECT_EQ(order->merchantName, "免费送礼包");
    EXPECT_TRUE(order->needHandsign);
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
    // The expected words and type are read from the same tables as the picture test, with keys "5"
    // and "4" for the picture with tag 4. They are compared with the card payment, which shows
    // that they survive the way from the form through the order.
    const std::string words = VarnelViewController::getDataList("GiftWords")["5"].stringValue();
    const std::string bless = VarnelViewController::getDataList("BlessType")["4"].stringValue();
    chooseWay("刷卡支付");
    cardWay();
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("blesstype"), bless);
    EXPECT_EQ(pay->field("sendword"), words);
    // The signed card payment ends on its sales receipt; "完成" returns to the app centre.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(driver.title(), "签购单");
    // By the time the receipt shows, the shared order must be empty again although the payment
    // screens used it.
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);

    // The paid pack joins the sender's history.
    openRow("我送的礼包");
    ASSERT_TRUE(driver.tap("查询"));
    ASSERT_TRUE(waitFor([&] { return top<GiftListVC>() != nullptr; }));
    // The history test below finds a single pack in the sender's list; the second one here is the
    // pack just paid.
    EXPECT_EQ(top<GiftListVC>()->arraySentData.size(), 2u);
}

TEST_F(GiftPacks, TheSearchChecksItsDatesAndSendsEqualOnes) {
    NEEDS_VIRTUAL_TIME();
    openRow("我送的礼包");
    auto search = top<GiftSearchVC>();
    ASSERT_TRUE(search);
    struct Case {
        const char* start;
        const char* end;
        const char* message;  // nullptr: sent
    };
    // The order of the cases follows the checks: missing dates first, then their order. Equal
    // dates are a valid span of one day and must be sent.
    const Case kCases[] = {
        {"", "2015-12-01", "请选择日期"},
        {"2015-12-01", "", "请选择日期"},
        {"2015-12-02", "2015-12-01", "结束日期不能早于开始日期"},
        {"2015-12-01", "2015-12-01", nullptr},
    };
    for (const auto& c : kCases) {
        search->txtFeildStartDate->setText(c.start);
        search->txtFeildEndDate->setText(c.end);
        const size_t before = sent("DVGetSenderTradeInfo");
        ASSERT_TRUE(driver.tap("查询")) << driver.lastError();
        if (c.message) {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message});
            // The count must not move for a refused pair of dates, whatever message is shown.
            EXPECT_EQ(sent("DVGetSenderTradeInfo"), before);
            advance(3);
        } else {
            ASSERT_TRUE(waitFor([&] { return sent("DVGetSenderTradeInfo") == before + 1; }));
            // The fields show the date with hyphens, while the request carries it without:
            // "2015-12-01" is sent as "20151201".
            EXPECT_TRUE(expectRequest("DVGetSenderTradeInfo",
                                      {{"startDate", "20151201"}, {"endDate", "20151201"}, {"mobileNo", kMobileNo}}));
        }
    }
}

TEST_F(GiftPacks, ASentPackShowsItsRowAndItsDetailByStatus) {
    NEEDS_VIRTUAL_TIME();
    openRow("我送的礼包");
    ASSERT_TRUE(driver.tap("查询"));
    ASSERT_TRUE(waitFor([&] { return top<GiftListVC>() != nullptr; }));
    advance(1);
    auto list = top<GiftListVC>();
    ASSERT_EQ(list->arraySentData.size(), 1u);
    ui::View::runDisplayPass();
    auto rows = driver.findAllOf<SentGiftCell>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->tele->text(), "139****9000");
    EXPECT_EQ(rows[0]->money->text(), "3.00元");
    EXPECT_EQ(rows[0]->date->text(), "2015-12-06");

    struct Case {
        fnd::Value record;
        const char* state;
        const char* openTime;
    };
    // All cases share these values, including an opening date and time. A status that hides them
    // therefore shows that the screen goes by the status and not by whether a date is there.
    const fnd::Value base{{"bagamount", "3.00"}, {"recever", "13900139000"}, {"sendbagdate", "20151206"},
                          {"sendbagtime", "080808"}, {"openbagdate", "20151207"}, {"openbagtime", "090909"},
                          {"giftpicid", "0"}, {"sendworid", "一路顺风"}};
    auto with = [&](const char* status) {
        fnd::Value record = base;
        record.dictionary()->set("status", status);
        return record;
    };
    // Only 2 and 3 count as opened and show the time. For 0 and 1 the screen says that the pack is
    // not open, and an unknown status such as 7 gives a dash for both texts.
    const Case kCases[] = {{with("0"), "已发送", "未打开"},
                           {with("1"), "发送成功", "未打开"},
                           {with("2"), "已开启", "2015-12-07 09:09:09"},
                           {with("3"), "礼金已入账", "2015-12-07 09:09:09"},
                           {with("7"), "--", "--"}};
    for (const auto& c : kCases) {
        auto detail = fnd::make<SentGiftDetailVC>();
        detail->dicData = c.record;
        // The detail gets its record before it is pushed, so it is tested here without the list or
        // the server.
        navigation->pushViewController(detail, false);
        driver.settle();
        EXPECT_EQ(detail->labelState->text(), c.state);
        EXPECT_EQ(detail->labelOpenTime->text(), c.openTime);
        // The sending time shows only the clock, not the day, unlike the opening time.
        EXPECT_EQ(detail->labelSendTime->text(), "08:08:08");
        EXPECT_EQ(detail->labelTele->text(), "139****9000");
        // The picture number is one above the stored identifier: "0" gives image1.
        EXPECT_TRUE(startsWith(detail->giftWorsImage->image(), "image1"));
        EXPECT_EQ(detail->labelgiftWords->text(), "一路顺风");
        navigation->popViewControllerAnimated(false);
        driver.settle();
    }
    // After the last detail has been popped the list is on top again; now the server's own record
    // goes through the tap on its row.
    ASSERT_TRUE(driver.selectRow(list->tableView, {0, 0})) << driver.lastError();
    advance(1);
    auto detail = top<SentGiftDetailVC>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->labelState->text(), "发送成功");
}

TEST_F(GiftPacks, AReceivedPackIsOpenedOnTheServerThenShowsAsOpenAndTheDetailShowsEachNewRecord) {
    NEEDS_VIRTUAL_TIME();
    auto list = receivedList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->arrayReceiveData.size(), 5u);
    auto rows = receivedRows();
    ASSERT_EQ(rows.size(), 3u);  // five packs, two per row
    EXPECT_FALSE(driver.isVisible(rows[2]->item1));
    EXPECT_TRUE(driver.isVisible(rows[2]->item0));
    struct Case {
        size_t row;
        int half;
        const char* status;
        const char* logo;
    };
    // A row and a half name one pack, at index 2 * row + half: {1, 1} is the fourth. Text and
    // picture are checked together because they read the status differently.
    const Case kCases[] = {{0, 0, "未打开", "giftLogo.png"}, {0, 1, "未打开", "giftLogo.png"},
                           {1, 0, "已打开", "giftLogoOpen"}, {1, 1, "已入账", "giftLogoOpen"},
                           {2, 0, "已打开", "giftLogo.png"}};  // "02" reads as 2 but is not open
    for (const auto& c : kCases) {
        const auto& cell = rows[c.row];
        EXPECT_EQ((c.half ? cell->name1 : cell->name0)->text(), c.status) << c.row << "/" << c.half;
        EXPECT_TRUE(startsWith((c.half ? cell->imageView1 : cell->imageView0)->image(), c.logo)) << c.row << "/" << c.half;
    }
    // The middle piece 1234 appears again as the last four digits, and the mask covers both.
    EXPECT_EQ(rows[0]->tele1->text(), "139********");  // 13912341234
    EXPECT_EQ(rows[0]->money0->text(), "￥8.88");
    EXPECT_EQ(rows[0]->date0->text(), "2015-12-01");

    // A pack that is not open is opened on the server; the detail shows it as it was.
    ASSERT_TRUE(driver.tap(rows[0]->item0)) << driver.lastError();
    // The detail opens only after the server has answered, so the test waits for it instead of
    // advancing a fixed time.
    ASSERT_TRUE(waitFor([&] { return top<ReceiveDetailGiftVC>() != nullptr; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmOpenGiftBag",
                              {{"giftId", "GB0001"}, {"intoAccountTime", "20151202"}, {"mobileNo", kMobileNo}}));
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"礼包打开成功"});
    auto detail = top<ReceiveDetailGiftVC>();
    EXPECT_EQ(detail->labelMoney->text(), "8.88元");
    EXPECT_EQ(detail->labelTele->text(), "139****9000");
    EXPECT_EQ(detail->labelDate->text(), "--");  // not opened in the record it was handed
    // The arrival date comes from intoAccountTime, the same value the request carried: "20151202"
    // is shown as "2015-12-02".
    EXPECT_EQ(detail->moneyArriveDate->text(), "2015-12-02");
    EXPECT_TRUE(startsWith(detail->giftWorsImage->image(), "image1"));
    advance(3);
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // The rows are collected afresh, and the list must now show the pack as open even though the
    // detail was given the earlier state.
    rows = receivedRows();
    EXPECT_EQ(rows[0]->name0->text(), "已打开");
    EXPECT_TRUE(startsWith(rows[0]->imageView0->image(), "giftLogoOpen"));

    // An open pack shows the same detail screen with the new record, without a request.
    ASSERT_TRUE(driver.tap(rows[1]->item0));
    advance(1);
    // The detail screen is one object used again for each pack. Every label must therefore be set
    // or reset for each record, or a value of the previous pack would stay.
    ASSERT_EQ(top<ReceiveDetailGiftVC>(), detail);
    EXPECT_EQ(detail->labelMoney->text(), "1.00元");
    EXPECT_EQ(detail->labelDate->text(), "2015-12-04");
    EXPECT_TRUE(startsWith(detail->giftWorsImage->image(), "image8"));
    ASSERT_TRUE(driver.goBack());
    advance(1);
    ASSERT_TRUE(driver.tap(receivedRows()[0]->item0));
    advance(1);
    ASSERT_EQ(top<ReceiveDetailGiftVC>(), detail);
    // Going from a pack with an opening date back to one without is the order that would reveal a
    // date left over from the previous record.
    EXPECT_EQ(detail->labelMoney->text(), "8.88元");
    EXPECT_EQ(detail->labelDate->text(), "--");  // the layout's text again, not the earlier record's date
    // The first pack has been shown twice, but only its first tap asked the server; the pack with
    // status "2" asked for nothing.
    EXPECT_EQ(sent("QmOpenGiftBag"), 1u);

    // "02" looks open but is opened on the server.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // The third row's left half is the fifth pack, at index 2 * 2 + 0 = 4, which the request names
    // GB0005.
    ASSERT_TRUE(driver.tap(receivedRows()[2]->item0));
    ASSERT_TRUE(waitFor([&] { return sent("QmOpenGiftBag") == 2; }));
    EXPECT_TRUE(expectRequest("QmOpenGiftBag", {{"giftId", "GB0005"}}));
}

TEST_F(GiftPacks, ARefusedOpeningShowsTheReasonAndThePackStaysClosed) {
    NEEDS_VIRTUAL_TIME();
    auto list = receivedList();
    ASSERT_TRUE(list);
    // The refusal is prepared before the tap, so that it answers the opening and not the search
    // that filled the list.
    backend->script("QmOpenGiftBag", sim::ScriptedReply::of(sim::BackendReply::failure("QmOpenGiftBag", "0301", "礼包不存在")));
    ASSERT_TRUE(driver.tap(receivedRows()[0]->item1));
    EXPECT_EQ(messagesAfter("QmOpenGiftBag", 1), std::vector<std::string>{"礼包不存在"});
    // A refused opening must not lead to the detail: the same list is still on top, and the pack
    // keeps its closed status.
    EXPECT_EQ(top<GiftListVC>(), list);
    EXPECT_EQ(receivedRows()[0]->name1->text(), "未打开");
}

// Takes over all the helpers of the gift tests under a suite name of its own.
class GoldPoints : public GiftPacks {};

TEST_F(GoldPoints, TheNameIsLookedUpWithoutSpacesAndRechargedByCardWithThemKept) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("GoldenPointsVC"));
    ASSERT_TRUE(top<GoldenPointsVC>());
    EXPECT_EQ(driver.title(), "Pendaro");
    ASSERT_TRUE(driver.type("用户名", "a b")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return top<GoldenPointsNextVC>() != nullptr; })) << driver.screenText();
    advance(1);
    // The space is removed only for the lookup. The next screen, the confirmation and the card
    // payment below all keep "a b" as it was typed.
    EXPECT_TRUE(expectRequest("GoldGO0001", {{"userName", "ab"}}));
    auto next = top<GoldenPointsNextVC>();
    EXPECT_EQ(next->name->text(), "a b");
    EXPECT_EQ(next->email->text(), "ab@pendaro.example");

    ASSERT_TRUE(driver.tap("充值"));
    // The amount is still empty, so the recharge stops with a message before any confirmation.
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入正确的金额!"});
    advance(3);
    ASSERT_TRUE(driver.type("请输入充值金额", "100"));
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("充值"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认向【a b】充值【￥100.00】元吗？"});
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    advance(1);
    // As with a gift, cancelling the confirmation must leave the shared order empty; the second
    // attempt then builds a new one from the same entries.
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    ASSERT_TRUE(driver.tap("充值"));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(paymentScreen());
    // 100 yuan is sent as 10000 fen, while the description carries the formatted amount and the
    // remark stays empty.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0010000002"},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "10000"},
                                               {"orderDesc", "￥100.00"},
                                               {"orderRemark", ""}}));
    // Unlike the gift order, this one offers the card alone, asks for no signature and has order
    // type 0.
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->needHandsign);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 0u);
    cardWay();
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    // The user's name travels in the field that carries the picture's type for a gift.
    EXPECT_EQ(pay->field("blesstype"), "a b");
    resultToRoot();
}

// Sent while the amount is still being typed, the recharge ends the editing first: the field, the confirmation
// and the order's description all carry the amount charged, never the raw typed text.
TEST_F(GoldPoints, TheOrderCarriesTheAmountChargedNotTheTypedText) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("GoldenPointsVC"));
    ASSERT_TRUE(driver.type("用户名", "ab")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return top<GoldenPointsNextVC>() != nullptr; })) << driver.screenText();
    advance(1);
    auto next = top<GoldenPointsNextVC>();
    // Three decimals are typed on purpose: 1.115 rounds to 1.12, so the typed and the charged text
    // differ and a mix-up would show.
    ASSERT_TRUE(driver.type("请输入充值金额", "1.115"));
    // This makes sure the field is still being edited. The keyboard must not be dismissed first,
    // or the tap would no longer be what ends the editing.
    ASSERT_TRUE(next->money->isFirstResponder());
    ASSERT_TRUE(driver.tap("充值"));
    EXPECT_EQ(next->money->text(), "￥1.12");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认向【ab】充值【￥1.12】元吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(paymentScreen());
    // All places agree on the rounded amount: 112 fen in the order and ￥1.12 in its description.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"orderAmt", "112"}, {"orderDesc", "￥1.12"}}));
}

TEST_F(GoldPoints, AnUnknownOrEmptyNameShowsTheServersMessageAndStays) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("GoldenPointsVC"));
    auto screen = top<GoldenPointsVC>();
    ASSERT_TRUE(screen);
    size_t lookups = 0;
    // The empty name is not stopped on the screen: it goes to the server like any other and gets
    // the same answer as an unknown one.
    for (const char* name : {"", "zz"}) {
        screen->txtFeildPoints->setText(name);
        ASSERT_TRUE(driver.tap("下一步"));
        // The expected count grows with each turn because the requests of earlier turns stay
        // counted; a fixed 1 would let the second turn read its messages too early.
        EXPECT_EQ(messagesAfter("GoldGO0001", ++lookups), std::vector<std::string>{"用户名不存在"});
        EXPECT_TRUE(expectRequest("GoldGO0001", {{"userName", name}}));
        EXPECT_EQ(top<GoldenPointsVC>(), screen);
        // The refused name stays in the field for the user to correct.
        EXPECT_EQ(screen->txtFeildPoints->text(), name);
        advance(3);
    }
}

}  // namespace
