// The message store and screens end to end: logins on the real login screen fetch both kinds from the
// back-end simulator, the new-message sheet walks the unread rows, the message centre opens and deletes
// them, and another user on the same device sees none of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/net/HttpClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelMessage.h"
#include "accounts/LoginViewController.h"
#include "accounts/MessageViewController.h"
#include "accounts/NewMessageViewController.h"
#include "accounts/PublicNoticeViewController.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// One password serves both accounts, so logIn needs nothing but the phone to sign either of them
// in.
constexpr const char* kUserA = "13800138000";
constexpr const char* kUserB = "13900139000";
constexpr const char* kSharedPassword = "abc123";

// Fixture for the message tests. SetUp registers both users and gives the simulator one table of
// rows for the two of them. The helpers then drive the real screens, so the tests read results
// from the window, the alerts and the ModelMessage store rather than from mocks.
class MessageCentre : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        for (const char* phone : {kUserA, kUserB}) {
            sim::SimulatedUser user;
            user.mobileNo = phone;
            user.password = kSharedPassword;
            backend->addUser(user);
        }
        // A row gives the owner, the kind ("1" notice, "2" message), the code, the title, the
        // content and the effect time. User A owns two notices and one message, user B one
        // message. The empty time of 消息三 is deliberate input: its stored record is later expected
        // to have no effectTime.
        backend->setHandler("GetPublicNotice",
                            sim::publicNoticeHandler({
                                {kUserA, "1", "00000001", "公告一", "第一条公告", "20261201080000"},
                                {kUserA, "1", "00000002", "公告二", "第二条公告", "20261202080000"},
                                {kUserA, "2", "00000003", "消息三", "第三条消息", ""},
                                {kUserB, "2", "00000009", "消息九", "乙的消息", "20261209080000"},
                            }));
        // A bare controller under everything else. logIn presents the login screen from it, and
        // its presentedViewController turning null is how logIn knows that the login screen has
        // closed.
        root = fnd::make<ui::ViewController>();
        show(root);
    }
    // Logs in on the login screen and waits for both fetches to be stored and the screen to be gone.
    void logIn(const char* phone) {
        // The ASSERT lines in this helper end logIn alone, not the test that called it; the test
        // carries on with its next line.
        auto login = std::dynamic_pointer_cast<LoginViewController>(ui::LayoutRegistry::createScreen("LoginViewController"));
        ASSERT_TRUE(login);
        root->presentViewController(fnd::make<ui::NavigationController>(login), false);
        driver.settle();
        // Counted before the tap, so the wait below looks for two further requests, one for each
        // kind, however many earlier logins have left on record.
        const size_t fetches = sent("GetPublicNotice");
        // Cleared first so that the field holds just this phone, whatever the screen had already
        // put there.
        ASSERT_TRUE(driver.clear(login->accountTextField)) << driver.lastError();
        ASSERT_TRUE(driver.type(login->accountTextField, phone)) << driver.lastError();
        ASSERT_TRUE(driver.type(login->passwordTextField, kSharedPassword)) << driver.lastError();
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        // Seeing both requests sent is not enough, since their replies may still be on the way.
        // The in-flight count must also drop to zero before a test reads the store.
        ASSERT_TRUE(waitFor([&] {
            return !root->presentedViewController() && sent("GetPublicNotice") == fetches + 2 &&
                   net::HttpClient::shared()->requestsInFlight() == 0;
        }));
        driver.settle();
        advance(2);  // the overlays go
    }
    // The sheet's view lies directly on the window and not in the navigation stack, so it is found
    // through the controller behind each subview. Null means that no sheet is up.
    std::shared_ptr<NewMessageViewController> sheet() const {
        for (const auto& view : window->subviews())
            if (auto c = std::dynamic_pointer_cast<NewMessageViewController>(view->viewController())) return c;
        return nullptr;
    }
    // Reads the alert on top, the last in the list. With no alert it gives an empty list, so a
    // comparison fails with a message instead of reading past the end.
    std::vector<std::string> alertButtons() const {
        const auto alerts = driver.alerts();
        return alerts.empty() ? std::vector<std::string>{} : alerts.back()->buttonTitles();
    }
    std::string alertTitle() const {
        const auto alerts = driver.alerts();
        return alerts.empty() ? std::string() : alerts.back()->title();
    }
    // Uses EXPECT and a null return because gtest's ASSERT macros work only in functions returning
    // void; callers assert the result themselves. Opening the centre starts a fetch, so it waits
    // until nothing is in flight before handing the screen over.
    std::shared_ptr<MessageViewController> openCentre() {
        auto centre = std::dynamic_pointer_cast<MessageViewController>(ui::LayoutRegistry::createScreen("MessageViewController"));
        EXPECT_TRUE(centre);
        if (!centre) return nullptr;
        navigation->pushViewController(centre, false);
        EXPECT_TRUE(waitFor([&] { return net::HttpClient::shared()->requestsInFlight() == 0; }));
        driver.settle();
        return centre;
    }
    // The titles the rows show, each checked against the row's texts.
    std::vector<std::string> titles(const MessageViewController& centre) const {
        std::vector<std::string> out;
        const auto rows = driver.rows(centre.listView);
        // Rows and records are paired by index below, so differing counts end here. The text
        // returned matches no expected title list and so shows up in the failure message.
        if (rows.size() != centre.listArray.size()) return {"rows and records differ"};
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string& title = centre.listArray[i]->noticeTitle;
            const bool shown = std::find(rows[i].texts.begin(), rows[i].texts.end(), title) != rows[i].texts.end();
            out.push_back(shown ? title : "not shown: " + title);
        }
        return out;
    }

    std::shared_ptr<ui::ViewController> root;
    ui::Driver driver;
};

// Follows one store through four logins: a first fetch, a repeat with nothing new, then user B,
// then user A again. The order matters, as each stage checks state left by the one before: the
// sheet marks rows read, the centre shows them as read and deletes one, and the last login finds
// both changes kept.
TEST_F(MessageCentre, LoginsFetchTheSheetWalksTheUnreadRowsAndTheCentreKeepsReadState) {
    logIn(kUserA);
    std::vector<std::pair<std::string, std::string>> asked;  // kind, code
    for (const auto& r : backend->requests())
        if (r.name == "GetPublicNotice") asked.emplace_back(*r.field("content_type"), *r.field("noticeCode"));
    std::sort(asked.begin(), asked.end());  // both kinds are asked at once: they may arrive in either order
    // With nothing stored, each kind is asked for from code 00000000.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"1", "00000000"}, {"2", "00000000"}}));
    EXPECT_EQ(ModelMessage::newMessageCount(), 3u);
    // The highest code is kept per kind, false for notices and true for messages. User A's rows
    // give 00000002 and 00000003, and the next login must send these back.
    EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000002");
    EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000003");
    if (auto first = sheet()) first->closeAction();  // whether it shows depends on which came first

    // Drops the first login's requests, which carried 00000000 and would fail the check in the
    // loop below.
    backend->clearRequests();
    logIn(kUserA);
    for (const auto& r : backend->requests()) {
        if (r.name == "GetPublicNotice") {
            EXPECT_EQ(r.field("noticeCode"), r.field("content_type") == "2" ? "00000003" : "00000002");
        }
    }
    EXPECT_EQ(ModelMessage::newMessageCount(), 3u) << "nothing new, nothing stored twice";
    // Nothing new arrived, yet the sheet must show: three unread rows are reason enough.
    auto shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->view()->frame(), window->bounds());
    // Rows run from the highest code down: 消息三, 公告二, 公告一. Index 2 is therefore the oldest, 公告一.
    ASSERT_EQ(driver.rows(shown->tableView).size(), 3u);
    EXPECT_EQ(driver.rows(shown->tableView)[2].text, "· 公告一");

    // The last of three: "下一条" wraps to the first remaining row.
    ASSERT_TRUE(driver.selectRow(shown->tableView, {0, 2})) << driver.lastError();
    EXPECT_EQ(alertTitle(), "公告一");
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"取消", "下一条"}));
    ASSERT_TRUE(driver.pressAlertButton("下一条")) << driver.lastError();
    EXPECT_EQ(alertTitle(), "消息三");
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    EXPECT_TRUE(driver.alerts().empty());
    ASSERT_EQ(sheet(), shown) << "取消 keeps the sheet";
    // Opening a row in the alert takes it off the sheet. 公告一 and 消息三 have been opened, so of three
    // rows 公告二 is left.
    ASSERT_EQ(driver.rows(shown->tableView).size(), 1u);
    ASSERT_TRUE(driver.selectRow(shown->tableView, {0, 0})) << driver.lastError();
    EXPECT_EQ(alertTitle(), "公告二");
    // With no other row to move on to, 确定 is the single button, and pressing it closes the sheet
    // as well as the alert.
    EXPECT_EQ(alertButtons(), std::vector<std::string>{"确定"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(ModelMessage::newMessageCount(), 0u);

    // The centre: notices first, read; the detail screen; a swipe-delete reloads half a second later.
    auto centre = openCentre();
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->navigationItem()->titleView(), centre->segmentBtn);
    ASSERT_EQ(centre->listArray.size(), 2u);
    // Compared with an optional holding true, so a record with no read value at all fails too.
    for (const auto& record : centre->listArray) EXPECT_EQ(record->read, std::optional<bool>(true));
    EXPECT_EQ(titles(*centre), (std::vector<std::string>{"公告二", "公告一"}));
    ASSERT_TRUE(driver.selectRow(centre->listView, {0, 1})) << driver.lastError();
    auto detail = std::dynamic_pointer_cast<PublicNoticeViewController>(driver.topScreen());
    ASSERT_TRUE(detail);
    EXPECT_EQ(driver.title(), "消息详细");
    EXPECT_EQ(detail->contentTextView->text(), "第一条公告");
    EXPECT_EQ(detail->dateLabel->text(), "2026-12-01 08:00:00");
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return net::HttpClient::shared()->requestsInFlight() == 0; }));
    driver.settle();
    // Coming back from the detail screen makes the centre appear and fetch again, hence the wait
    // above. Two records must still be two.
    EXPECT_EQ(centre->listArray.size(), 2u) << "the fetch on return stores nothing twice";

    // The index is set before the event is sent, because the handler has to find the new segment
    // already selected.
    centre->segmentBtn->setSelectedSegmentIndex(1);
    centre->segmentBtn->sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_TRUE(waitFor([&] { return net::HttpClient::shared()->requestsInFlight() == 0; }));
    EXPECT_EQ(titles(*centre), std::vector<std::string>{"消息三"});
    EXPECT_FALSE(centre->listArray[0]->effectTime) << "stored without a date";
    ASSERT_TRUE(driver.swipeToDelete(centre->listView, {0, 0})) << driver.lastError();
    // The record leaves listArray at once, while the table is checked only after the reload delay
    // has passed. The store is checked as well, so the row is gone from more than the screen.
    EXPECT_TRUE(centre->listArray.empty());
    advance(MessageViewController::kReloadDelaySeconds);
    EXPECT_TRUE(driver.rows(centre->listView).empty());
    EXPECT_TRUE(ModelMessage::shareModelMessage()->getMessageList(true).empty());
    navigation->popToRootViewControllerAnimated(false);
    driver.settle();

    // Another user on the device sees only their own rows; the first user's state is kept.
    logIn(kUserB);
    if (auto other = sheet()) {
        ASSERT_EQ(driver.rows(other->tableView).size(), 1u);
        other->closeAction();
    }
    EXPECT_EQ(ModelMessage::newMessageCount(), 1u);
    EXPECT_TRUE(ModelMessage::shareModelMessage()->getMessageList(false).empty());
    // getNewMessage gives the content of the row, 乙的消息, and not its title, 消息九.
    EXPECT_EQ(ModelMessage::getNewMessage(), "乙的消息");
    logIn(kUserA);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(ModelMessage::newMessageCount(), 0u);
    const auto notices = ModelMessage::shareModelMessage()->getMessageList(false);
    ASSERT_EQ(notices.size(), 2u);
    // This login has fetched both kinds again, so the empty list also shows that the fetch did not
    // bring the deleted row back.
    EXPECT_TRUE(ModelMessage::shareModelMessage()->getMessageList(true).empty()) << "the deleted message stays deleted";
}

// Checks ownership: once the centre is popped, neither the navigation stack nor the store's
// callback may keep it alive, and a later save must still work without it.
TEST_F(MessageCentre, AClosedCentreIsNeitherKeptNorCalledByThePendingCallback) {
    logIn(kUserA);
    if (auto first = sheet()) first->closeAction();
    std::weak_ptr<MessageViewController> weak;
    {
        // The strong pointer lives in this block alone. After the pop and the end of the block,
        // any owner still left would keep the weak pointer from expiring.
        auto centre = openCentre();
        ASSERT_TRUE(centre);
        weak = centre;
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
    EXPECT_TRUE(weak.expired());
    // A reply with rows now reaches the store's pending callback, which finds no screen.
    ModelMessage::shareModelMessage()->saveMsgList(fnd::Array{fnd::Value{{"type", "1"}, {"noticeCode", "00000010"}}});
    // Closing the sheet marks nothing read, so the three fetched rows are still unread. The saved
    // row has a new code and makes four, although it carries only a type and a code.
    EXPECT_EQ(ModelMessage::newMessageCount(), 4u);
}

}  // namespace
