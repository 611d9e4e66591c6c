// The personal-centre tab, points and lectures in the launched application against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/web/QmPayScript.h"
#include "common/PlistReader.h"
#include "features/personal/centre/PersonalViewController.h"
#include "features/personal/points/LectureListViewController.h"
#include "features/personal/points/MyLectureViewController.h"
#include "features/personal/points/MyPointDetailViewController.h"
#include "features/personal/points/MyPointsListViewController.h"
#include "features/personal/points/MyPointsViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/media/ImageCodec.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "protocol/ModelMessage.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/WebView.h"
#include "sim/backend/BackendReply.h"
#include "sim/web/SimulatedSites.h"

namespace {

// Starts the application, reaches the personal-centre tab and drives it, its points screens and
// its lecture page. The tests script or edit the simulated back end, make the screen ask again,
// wait for the reply and then compare labels with the requests that were sent. Because replies
// arrive later, most steps wait until overlays are gone before the next tap.
class PersonalCentre : public FeatureWorld {
protected:
    // The base set-up creates tabs and so must run first. A fatal failure here makes gtest skip
    // the test body, so the tests use personalNavigation unchecked.
    void SetUp() override {
        FeatureWorld::SetUp();
        sites = sim::SimulatedSites::install();
        personalNavigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1));
        ASSERT_TRUE(personalNavigation);
    }

    // The tab chosen on the tab bar, as a person does; the personal centre on top.
    std::shared_ptr<PersonalViewController> openTab() {
        // Opening the tab starts requests that cover the screen with an overlay. Waiting for it to
        // go keeps the next tap from landing on the overlay; the result is the root of the stack,
        // whatever lies above it.
        EXPECT_TRUE(driver.tap("个人中心")) << driver.lastError();
        advance(1);
        EXPECT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        advance(0.5);
        return std::dynamic_pointer_cast<PersonalViewController>(personalNavigation->viewControllers().at(0));
    }
    // Null when the top screen is of another class, so the same call serves to fetch a screen and
    // to check which one is showing.
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(personalNavigation->topViewController());
    }
    // Earlier scripts are cleared so that this reply answers the next enquiry. The amount is in
    // fen and travels as text, which lets a test send malformed ones; both labels read from the
    // same amount and must agree.
    void scriptBalance(const std::string& fen) {
        backend->clearScripts();
        backend->script("DravikAcctEnquiry", sim::ScriptedReply::of(sim::BackendReply::success("DravikAcctEnquiry", "查询成功")
                                                                         .field("availableAmt", fen)
                                                                         .field("cashAvailableAmt", fen)
                                                                         .field("mUserScore", fen)));
    }
    // The page's qmpay.<name>(argument) on the lecture page.
    bool page(LectureListViewController& lectures, std::string_view name, std::string_view argument = {}) {
        // Plays the part of the page's script calling into the application. The result says only
        // that the page made the call: on a foreign host it is true as well, though the screen
        // then does nothing.
        const bool sent = QmPayScript::pageCalls(*lectures.webViewRoot(), LectureListViewController::kScriptFunctions,
                                                 name, argument);
        advance(0.1);
        return sent;
    }
    // Starts from the points screen when it is already on top, otherwise walks there from the tab
    // bar.
    std::shared_ptr<LectureListViewController> openLectures() {
        if (!top<MyPointsViewController>()) {
            openTab();
            EXPECT_TRUE(driver.selectRow("我的积分")) << driver.lastError();
            advance(1);
        }
        EXPECT_TRUE(driver.tap("积分兑换课程")) << driver.lastError();
        advance(1);
        // Waits for three things: the lecture page is on top, its load has ended and the overlays
        // are gone. Script calls made earlier could reach a page that has not been given its
        // script object yet.
        EXPECT_TRUE(waitFor([&] {
            auto lectures = top<LectureListViewController>();
            return lectures && !lectures->webViewRoot()->isLoading() && driver.overlays().empty();
        })) << driver.screenText();
        advance(0.5);
        return top<LectureListViewController>();
    }
    // Points are held in hundredths, so 25099 stands for 250.99 points. The edited record is
    // handed back through addUser for the back end to answer from it.
    void givePoints(long long hundredths) {
        auto user = backend->user(kMobileNo);
        ASSERT_TRUE(user);
        user->points = hundredths;
        backend->addUser(*user);
    }

    // Kept for the test that adds a second host serving the same lecture page.
    std::shared_ptr<sim::SimulatedSites> sites;
    std::shared_ptr<ui::NavigationController> personalNavigation;
};

// Row methods are named as text in a resource, so a misspelling would show only when the row is
// tapped. This test finds it without showing the screen.
TEST_F(PersonalCentre, EveryRowOfTheShippedMenuNamesARowMethod) {
    const fnd::Value menu = PlistReader::getDictionary("PersonalItemList", "ItemList");
    ASSERT_TRUE(menu.array());
    ASSERT_GE(menu.count(), 1u);
    auto screen = fnd::make<PersonalViewController>();
    size_t rows = 0;
    // rows counts across all groups. It is checked after the loops because an empty list would
    // otherwise pass without a single check having run.
    for (size_t g = 0; g < menu.count(); ++g) {
        for (size_t r = 0; r < menu[g].count(); ++r, ++rows) {
            const std::string sel = menu[g][r]["sel"].stringValue();
            EXPECT_TRUE(fnd::Registry::responds(*screen, sel)) << sel;
            EXPECT_FALSE(menu[g][r]["title"].stringValue().empty());
        }
    }
    EXPECT_GT(rows, 0u);
    EXPECT_TRUE(PlistReader::getDictionary("PersonalItemList", "ItemList2").array());
}

TEST_F(PersonalCentre, TheTabShowsThePhoneAndBothBalancesInYuan) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* fen;
        const char* shown;
    };
    // Fen are divided by 100 and grouped by thousands: 250075 gives 2,500.75. 4294967396 is 2^32 +
    // 100, so a 32-bit wrap would show ¥1.00. A text that is not a whole number shows "--". The
    // last case is a readable amount on purpose, as the refusal below must leave it standing.
    const Case kCases[] = {{"250075", "¥2,500.75"},         {"0", "¥0.00"},
                           {"4294967396", "¥42,949,673.96"},  // past 32 bits, not wrapped
                           {"12abc", "--"},                   {"12.5", "--"},
                           {"987654321", "¥9,876,543.21"}};
    auto centreTab = openTab();
    ASSERT_TRUE(centreTab);
    EXPECT_EQ(centreTab->userPhoneLabel->text(), kMobileNo);
    EXPECT_EQ(centreTab->userTotleAmtLabel->text(), "¥1,000.00");
    EXPECT_TRUE(expectRequest("DravikAcctEnquiry", {{"mobileNo", kMobileNo}, {"acctType", "00"}}));
    for (const Case& c : kCases) {
        scriptBalance(c.fen);
        // Appearing is what makes the screen ask for the balance, so calling this by hand fetches
        // the reply just scripted without leaving the tab.
        centreTab->viewWillAppear(false);
        ASSERT_TRUE(waitFor([&] { return centreTab->userTotleAmtLabel->text() == c.shown; })) << c.fen;
        // Checked without another wait: one reply must fill both labels together.
        EXPECT_EQ(centreTab->userCashLabel->text(), c.shown);
        advance(1);
    }
    // A refusal keeps the labels and shows the server's text.
    backend->clearScripts();
    backend->script("DravikAcctEnquiry",
                    sim::ScriptedReply::of(sim::BackendReply::failure("DravikAcctEnquiry", "0077", "用户名不存在！")));
    centreTab->viewWillAppear(false);
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("用户名不存在！"); }));
    // The amount of the last case, so the refusal neither cleared the label nor turned it into
    // "--".
    EXPECT_EQ(centreTab->userTotleAmtLabel->text(), "¥9,876,543.21");
}

TEST_F(PersonalCentre, RowsOpenTheirScreensBehindTheRealNameGateAndUnbuiltOnesDoNothing) {
    NEEDS_VIRTUAL_TIME();
    auto centreTab = openTab();
    ASSERT_TRUE(centreTab);
    ASSERT_TRUE(driver.selectRow("我的积分")) << driver.lastError();
    advance(1);
    auto points = top<MyPointsViewController>();
    ASSERT_TRUE(points) << driver.screenText();
    EXPECT_TRUE(points->hidesBottomBarWhenPushed);
    personalNavigation->popToRootViewControllerAnimated(false);
    driver.settle();

    struct Case {
        const char* authenFlag;
        bool gated;
    };
    // Only "3" and "6" pass the gate. The other codes, and an empty flag, must stop at the alert.
    const Case kCases[] = {{"3", false}, {"6", false}, {"0", true}, {"2", true}, {"4", true}, {"", true}};
    for (const Case& c : kCases) {
        // The centre's own refresh of the user, sent when it came back on top, is answered first: a reply still
        // on its way (a busy machine) would bring back the flag of the case before. The back end then holds
        // the same state, so the centre's next refresh keeps it.
        ASSERT_TRUE(waitFor([] { return net::HttpClient::shared()->requestsInFlight() == 0; }));
        // The flag is set both in the application's own user data and in the back end's record;
        // with only one changed, a refresh would overwrite it and the case would test the wrong
        // state.
        ModelUserInfo::setValueOfUserInfo(fnd::Value(c.authenFlag), "authenFlag");
        auto user = backend->user(kMobileNo);
        ASSERT_TRUE(user);
        user->authenFlag = c.authenFlag;
        backend->addUser(*user);
        for (const char* row : {"我的店铺", "提现"}) {
            ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
            ASSERT_TRUE(driver.selectRow(row)) << driver.lastError();
            advance(1);
            // Past the gate the shop and the withdrawal cards open.
            if (!c.gated) {
                // Screens are compared by class name, so this file needs no header of either
                // feature.
                EXPECT_EQ(std::string(personalNavigation->topViewController()->className()),
                          std::string(row) == "我的店铺" ? "QmEMBViewController" : "WithdrawCardTableViewController")
                    << c.authenFlag;
                ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
                // Back to the root before the next row, since the check below expects the centre
                // on top in both branches.
                personalNavigation->popToRootViewControllerAnimated(false);
                driver.settle();
            }
            // For a gated user this shows that nothing was pushed; for the others, that the pop
            // above worked.
            EXPECT_EQ(personalNavigation->topViewController(), centreTab) << c.authenFlag << " " << row;
            if (c.gated) {
                EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/请先完成实名认证"}) << c.authenFlag;
                // The alert has to be dismissed, or it would cover the rows of the next round.
                ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
                advance(1);
            } else {
                EXPECT_TRUE(alertTexts().empty()) << c.authenFlag;
            }
        }
    }
    // The wealth row opens the wealth site's account page.
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.selectRow("理财账户")) << driver.lastError();
    advance(1);
    auto wealth = std::dynamic_pointer_cast<ZkWebViewController>(personalNavigation->topViewController());
    ASSERT_TRUE(wealth) << driver.screenText();
    // The address is opened as it stands, on a site of its own, and not on the news service the
    // lectures use.
    EXPECT_EQ(wealth->rootUrl, "https://wealth.varnel.example/myAccount1");
    // The page has no bar: the tool bar's "关闭" stays in view above it and leaves.
    EXPECT_TRUE(personalNavigation->isNavigationBarHidden());
    ASSERT_TRUE(driver.tap("关闭")) << driver.lastError() << driver.screenText();
    advance(1);
    EXPECT_NE(personalNavigation->topViewController(), wealth);
}

TEST_F(PersonalCentre, TheBadgeCountsUnreadMessagesAndTheMessageRowShowsTheNewsImage) {
    NEEDS_VIRTUAL_TIME();
    auto centreTab = openTab();
    ASSERT_TRUE(centreTab);
    // Looks the row up afresh on each call, so its path is right after a reload. An empty Row
    // comes back when the row is missing, which is why its text is checked before its path is
    // used.
    auto messageRow = [&] {
        for (const auto& row : driver.rows(centreTab->tableView))
            if (row.text == "消息中心") return row;
        return ui::Driver::Row{};
    };
    EXPECT_EQ(personalNavigation->tabBarItem().badgeValue, "");
    EXPECT_EQ(messageRow().text, "消息中心");
    auto plain = centreTab->tableView->cellForRow(messageRow().path);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->accessoryView());
    EXPECT_EQ(plain->accessoryType, ui::TableViewCellAccessoryType::DisclosureIndicator);

    fnd::Array rows;
    // The codes run from 00000001 to 00000007, so the seven messages are distinct.
    for (int i = 0; i < 7; ++i) {
        rows.push_back(fnd::Value{{"type", "2"}, {"noticeCode", "0000000" + std::to_string(i + 1)},
                                  {"noticeTitle", "通知"}, {"noticeContent", "内容"}, {"effectTime", "20261201120000"}});
    }
    ModelMessage::shareModelMessage()->saveMsgList(rows);
    // Confirms the starting point: had the store kept fewer messages, a wrong badge would say
    // nothing about the screen.
    ASSERT_EQ(ModelMessage::newMessageCount(), 7u);
    centreTab->viewWillAppear(false);
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    // The badge is renewed when the screen appears.
    EXPECT_EQ(personalNavigation->tabBarItem().badgeValue, "7");
    // The row's cell was made while nothing was unread, so the table is reloaded for it to be
    // built again with the image.
    centreTab->tableView->reloadData();
    auto cell = centreTab->tableView->cellForRow(messageRow().path);
    ASSERT_TRUE(cell);
    auto news = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
    ASSERT_TRUE(news) << "the unread messages show the news image";
    EXPECT_EQ(news->frame().size, (ui::Size{53, 25}));
}

TEST_F(PersonalCentre, LoggedOutTheTabOpensTheLoginPanelAndSendsNothing) {
    NEEDS_VIRTUAL_TIME();
    // Logged out before the tab is chosen, so the tab is opened for the first time without a user.
    ModelUserInfo::ClearUserInfoDic();
    const size_t before = sent("DravikAcctEnquiry");
    ASSERT_TRUE(driver.tap("个人中心")) << driver.lastError();
    advance(1);
    EXPECT_TRUE(driver.isVisible("忘记密码?")) << driver.screenText();
    // Compared with the count taken before the tap: without a user there is no account to ask
    // about, so no enquiry may go out.
    EXPECT_EQ(sent("DravikAcctEnquiry"), before);
}

TEST_F(PersonalCentre, AChosenPhotoIsUploadedAt150ByItsAddressAndLogoutReturnsToTheAppCentre) {
    NEEDS_VIRTUAL_TIME();
    // The picture is 640 by 480, neither square nor 150 wide, so a 150 by 150 upload proves that
    // it was resized in both directions.
    ui::ImagePickerSimulator::setLibrary({ui::Image::make("IMG_0001", {640, 480})});
    auto centreTab = openTab();
    ASSERT_TRUE(centreTab);
    // Cancelling the sheet sends nothing.
    ASSERT_TRUE(driver.tap(centreTab->headButton)) << driver.lastError();
    ASSERT_EQ(driver.actionSheets().size(), 1u);
    EXPECT_EQ(driver.actionSheets()[0]->buttonTitles(), (std::vector<std::string>{"相册", "拍照", "取消"}));
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    advance(1);
    EXPECT_EQ(sent("UserPictureUpload"), 0u);

    ASSERT_TRUE(driver.tap(centreTab->headButton)) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("相册")) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.selectRow("IMG_0001")) << driver.lastError();
    // The request reaches the simulator before its reply reaches the screen: wait for the reply's address.
    ASSERT_TRUE(waitFor([&] {
        return sent("UserPictureUpload") == 1 && driver.overlays().empty() &&
               !ModelUserInfo::valueOfUserInfoDicForKey("memo").stringValue().empty();
    }));
    const auto upload = last("UserPictureUpload");
    ASSERT_TRUE(upload);
    EXPECT_TRUE(expectRequest("UserPictureUpload", {{"mobileNo", kMobileNo}, {"imgApplyType", ".jpg"}}));
    const std::string hex = upload->field("userPicAscii").value_or("");
    // The photo travels as hex text, and the digits must be in upper case. It is decoded again
    // below to check the picture itself.
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const auto jpeg = fnd::fromHex(hex);
    ASSERT_TRUE(jpeg);
    const auto picture = media::decodeJpeg(*jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 150);
    EXPECT_EQ(picture->height(), 150);
    const std::string memo = ModelUserInfo::valueOfUserInfoDicForKey("memo").stringValue();
    // The reply's memo holds the address of the stored photo, which the screen then loads the
    // picture from.
    EXPECT_EQ(memo, backend->newsUrl() + "img/head-" + kMobileNo + ".jpg");
    // The stored address and the loaded picture are separate steps, so the image needs a wait of
    // its own.
    ASSERT_TRUE(waitFor([&] {
        auto image = centreTab->headerImageView->image();
        return image && image->size() == ui::Size{150, 150};
    })) << "the photo loads from its address";

    // A memo that forms no address changes nothing.
    backend->script("UserPictureUpload",
                    sim::ScriptedReply::of(sim::BackendReply::success("UserPictureUpload", "上传成功")
                                               .jsonData(fnd::Value{{"result", fnd::Value{{"resultCode", "0000"}}},
                                                                    {"memo", "no address"}})));
    // Called directly to skip the sheet and the picker. The reply reports success but its memo is
    // no usable address, so the one stored before must survive.
    centreTab->uploadPhoto(ui::Image::make("x", {10, 10}));
    ASSERT_TRUE(waitFor([&] { return sent("UserPictureUpload") == 2 && driver.overlays().empty(); }));
    advance(1);
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("memo").stringValue(), memo);

    ASSERT_TRUE(driver.tap("退出登录")) << driver.lastError();
    // The text before the slash is the alert's title, empty here, and the text after it is the
    // message.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/确定要退出当前账户"});
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    // Cancelling must leave the user logged in; only the second round, answered with "确定", logs
    // out.
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    ASSERT_TRUE(driver.tap("退出登录")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

TEST_F(PersonalCentre, PointsShowWholePointsAndTheHistoryPagesByOffset) {
    NEEDS_VIRTUAL_TIME();
    // 25099 hundredths are 250.99 points. The screen must show "250": the fraction is dropped, not
    // rounded up to 251.
    givePoints(25099);
    openTab();
    ASSERT_TRUE(driver.selectRow("我的积分")) << driver.lastError();
    advance(1);
    auto pointsScreen = top<MyPointsViewController>();
    ASSERT_TRUE(pointsScreen);
    ASSERT_TRUE(waitFor([&] { return pointsScreen->points->text() == "250"; })) << driver.screenText();

    ASSERT_TRUE(driver.tap("积分明细")) << driver.lastError();
    advance(1);
    auto history = top<MyPointsListViewController>();
    ASSERT_TRUE(history);
    // The first page brings ten rows. The history has twelve, so one more pull reaches its end.
    ASSERT_TRUE(waitFor([&] { return history->listArray.size() == 10 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("GetDravikDetailPoints", {{"mobileNo", kMobileNo}, {"offset", "0"}}));
    advance(1);
    const auto rows = driver.rows(history->tableView_());
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"消费积分", "消费积分", "10", "1000", "2026-12-12"}));
    EXPECT_EQ(rows[1].texts, (std::vector<std::string>{"消费积分", "积分兑换", "-20", "995", "2026-12-11"}));
    ASSERT_TRUE(driver.pullToLoadMore(history->tableView_())) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return history->listArray.size() == 12 && driver.overlays().empty(); }));
    // The offset counts pages and not rows: the second page is asked for with 1, not with 10.
    EXPECT_TRUE(expectRequest("GetDravikDetailPoints", {{"offset", "1"}}));
    advance(1);
    // The last page said so: the next pull sends nothing and says there is no more.
    const size_t pages = sent("GetDravikDetailPoints");
    ASSERT_TRUE(driver.pullToLoadMore(history->tableView_())) << driver.lastError();
    advance(0.5);
    // The message comes with a delay: it is absent 0.5 s after the pull and present at 0.9 s.
    EXPECT_FALSE(driver.isVisible("没有更多信息"));
    advance(0.4);
    EXPECT_TRUE(driver.isVisible("没有更多信息"));
    EXPECT_EQ(sent("GetDravikDetailPoints"), pages);
    // A pull past the end must not advance the page number, or it would point at a page that was
    // never loaded.
    EXPECT_EQ(history->currentPage, 1);

    // The second row, the exchange of -20 points, so the detail screen's figures can be told from
    // those of the first.
    ASSERT_TRUE(driver.selectRow(history->tableView_(), {0, 1})) << driver.lastError();
    advance(1);
    auto detail = top<MyPointDetailViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->tradeState->text(), "交易成功");
    EXPECT_EQ(detail->time->text(), "10:30:15");
    EXPECT_EQ(detail->pointsUse->text(), "-20");
    EXPECT_EQ(detail->account->text(), kMobileNo);

    // Back on the points screen the balance is asked for again.
    const size_t enquiries = sent("DravikAcctEnquiry");
    personalNavigation->popToViewController(pointsScreen, false);
    driver.settle();
    // More than before, not exactly one more: the check is that returning asks again, whatever
    // else asks at the same time.
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > enquiries; }));
}

TEST_F(PersonalCentre, ALectureBoughtWithPointsShowsThePanelAndJoinsMyLectures) {
    NEEDS_VIRTUAL_TIME();
    // 100000 hundredths make 1000 points, plenty for a lecture costing 7.
    givePoints(100000);
    auto lectures = openLectures();
    ASSERT_TRUE(lectures) << driver.screenText();
    // The panel's button runs the screen's own action, named nowhere.
    EXPECT_EQ(namedActionsOn(*lectures), std::vector<std::string>{});
    // After the load: the script object, then the page told of it.
    const auto& scripts = lectures->webViewRoot()->pageScripts();
    const auto told = std::find(scripts.begin(), scripts.end(), "_jsInserted()");
    ASSERT_NE(told, scripts.end());
    // The step back to the previous script is valid only if this is not the first one, so that is
    // ruled out before told - 1 is read.
    ASSERT_NE(told, scripts.begin());
    EXPECT_NE((told - 1)->find(QmPayScript::kDefinition), std::string::npos);

    ASSERT_TRUE(page(*lectures, "getUserInfo"));
    // The answer goes to the page as a call of its getUserInfoBack function, with the user as JSON
    // text inside single quotes.
    EXPECT_EQ(lectures->webViewRoot()->evaluatedScripts().back(), "getUserInfoBack('{\"userName\":\"13800138000\"}')");

    // The argument joins the lecture's order id and its price in points with a bar. The price is
    // sent in hundredths, so 7 becomes an orderAmt of "700", and the user's points fall from
    // 100000 to 99300.
    ASSERT_TRUE(page(*lectures, "makeOrder", "L1|7"));
    ASSERT_TRUE(waitFor([&] { return !lectures->infoView->isHidden(); })) << driver.screenText();
    EXPECT_TRUE(expectRequest("PointsExchange", {{"merchantId", "0014000007"},
                                                 {"productId", "0000000000"},
                                                 {"orderId", "L1"},
                                                 {"mobileNo", kMobileNo},
                                                 {"orderAmt", "700"}}));
    // The exchange alone does not finish the order: a second request tells the news service how it
    // ended, with status 1 for paid and 2 for refused.
    EXPECT_TRUE(expectRequest("updateInfo", {{"orderId", "L1"}, {"status", "1"}}));
    EXPECT_EQ(lectures->status->text(), "恭喜您课程兑换成功");
    EXPECT_EQ(lectures->lectureName->text(), "移动支付入门");
    EXPECT_EQ(backend->user(kMobileNo)->points, 100000 - 700);

    // Short of points: the update goes with status 2 and the panel says why.
    givePoints(100);
    ASSERT_TRUE(page(*lectures, "makeOrder", "L2|7"));
    ASSERT_TRUE(waitFor([&] { return lectures->status->text() == LectureListViewController::kShortOfPoints; }));
    EXPECT_TRUE(expectRequest("updateInfo", {{"orderId", "L2"}, {"status", "2"}}));
    // The panel is shown either way, but the part with the lecture's details is hidden when
    // nothing was bought.
    EXPECT_TRUE(lectures->infoView->viewWithTag(LectureListViewController::kLectureInfoTag)->isHidden());

    // goScore returns to the points screen with the bar shown.
    ASSERT_TRUE(page(*lectures, "goScore"));
    advance(1);
    ASSERT_TRUE(top<MyPointsViewController>());
    // The lecture page runs without the navigation bar, so leaving it must bring the bar back for
    // the points screen.
    EXPECT_FALSE(personalNavigation->isNavigationBarHidden());

    ASSERT_TRUE(driver.tap("我的课程")) << driver.lastError();
    advance(1);
    auto mine = top<MyLectureViewController>();
    ASSERT_TRUE(mine);
    // Just one lecture, though two were tried: the refused L2 must not appear.
    ASSERT_TRUE(waitFor([&] { return mine->listArray.size() == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(expectRequest("jsonDetail", {{"cellphone", kMobileNo}}));
    EXPECT_TRUE(driver.isVisible("移动支付入门"));
}

TEST_F(PersonalCentre, TheLecturePanelTableAndAPageOnAForeignHostGetsNothing) {
    NEEDS_VIRTUAL_TIME();
    auto lectures = openLectures();
    ASSERT_TRUE(lectures);
    struct Case {
        std::optional<points::LectureUpdate> update;
        const char* respCode;
        const char* shown;
        bool lectureShown;
    };
    // With "0051" the panel says the points are short whatever the update holds, even with none.
    // Otherwise it shows the update's own text, or nothing without one, and "购买成功" is shown as the
    // congratulation. Only that first case reveals the lecture's details.
    const Case kCases[] = {
        {points::LectureUpdate{"购买成功", "P1", "周六", "上海", "入门"}, "0000", "恭喜您课程兑换成功", true},
        {points::LectureUpdate{"已售罄", "", "", "", ""}, "0000", "已售罄", false},
        {points::LectureUpdate{"已售罄", "", "", "", ""}, "0051", LectureListViewController::kShortOfPoints, false},
        {std::nullopt, "0000", "", false},
        {std::nullopt, "0051", LectureListViewController::kShortOfPoints, false},
    };
    for (const Case& c : kCases) {
        // Revealed before each case, so a hidden result must come from handleResult and not be
        // left over from the case before.
        lectures->infoView->viewWithTag(LectureListViewController::kLectureInfoTag)->setHidden(false);
        // Called directly, since some of these pairings would be hard to bring about through the
        // two requests.
        lectures->handleResult(c.update, c.respCode);
        EXPECT_FALSE(lectures->infoView->isHidden());
        EXPECT_EQ(lectures->status->text(), c.shown);
        EXPECT_EQ(!lectures->infoView->viewWithTag(LectureListViewController::kLectureInfoTag)->isHidden(),
                  c.lectureShown);
    }

    // The same page served from another host hears nothing and sends nothing.
    sites->addSite("evil.example", sim::titledPage("积分兑换课程"));
    // The same path and title on another host: the host alone must decide whether the page is
    // listened to.
    lectures->webViewRoot()->loadRequest("https://evil.example/jifenLesson");
    advance(1);
    const size_t exchanges = sent("PointsExchange");
    // Answers to a page are scripts run in it, so an unchanged count means that getUserInfo told
    // the foreign page nothing about the user.
    const size_t answers = lectures->webViewRoot()->evaluatedScripts().size();
    ASSERT_TRUE(page(*lectures, "makeOrder", "L1|7"));
    ASSERT_TRUE(page(*lectures, "getUserInfo"));
    advance(1);
    EXPECT_EQ(sent("PointsExchange"), exchanges);
    EXPECT_EQ(lectures->webViewRoot()->evaluatedScripts().size(), answers);
}

TEST_F(PersonalCentre, FailuresOfTheExchangeAndOfMyLectures) {
    NEEDS_VIRTUAL_TIME();
    // An unreadable exchange reply: the message, and the lecture page closes 2 s later.
    auto lectures = openLectures();
    ASSERT_TRUE(lectures);
    // The status is 200 but the body cannot be read, so the failure has to be noticed while
    // reading the reply and not from the status.
    backend->script("PointsExchange", sim::ScriptedReply::raw(200, "not a reply"));
    ASSERT_TRUE(page(*lectures, "makeOrder", "L1|7"));
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("网络错误，请稍后重试"); })) << driver.screenText();
    EXPECT_EQ(top<LectureListViewController>(), lectures);
    // Without a readable result there is no outcome to report, so the order is not marked as
    // either paid or refused.
    EXPECT_EQ(sent("updateInfo"), 0u);
    // Goes past the 2 s delay with half a second to spare.
    advance(2.5);
    EXPECT_TRUE(top<MyPointsViewController>()) << driver.screenText();
    // Without this the unreadable reply could still be in force for the steps that follow.
    backend->clearScripts();

    // My lectures: none held says so and stays; a dropped connection says so and goes back.
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.tap("我的课程")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("没有课程"); })) << driver.screenText();
    EXPECT_TRUE(top<MyLectureViewController>());
    // Lets "没有课程" disappear before going back, so it cannot cover the next tap.
    advance(3);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    backend->script("jsonDetail", sim::ScriptedReply::drop());
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.tap("我的课程")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("网络连接失败"); })) << driver.screenText();
    advance(1);
    EXPECT_TRUE(top<MyPointsViewController>()) << driver.screenText();

    // A news service that never answers: the request times out, says so and goes back.
    backend->clearScripts();
    backend->script("jsonDetail", sim::ScriptedReply::hang());
    advance(3);
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    ASSERT_TRUE(driver.tap("我的课程")) << driver.lastError();
    advance(1);
    EXPECT_TRUE(top<MyLectureViewController>());
    // With the second above, 59 s have passed since the tap, just short of the time-out, so the
    // message must not be there yet. The wait below then crosses the 60 s mark.
    advance(58);  // the client's time-out is 60 s
    EXPECT_FALSE(driver.isVisible("请求超时"));
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("请求超时"); })) << driver.screenText();
    advance(1);
    EXPECT_TRUE(top<MyPointsViewController>()) << driver.screenText();
    // The simulator still holds the unanswered request; it is let go here so that the test does
    // not end with it pending.
    backend->releaseHungRequests();
}

}  // namespace
