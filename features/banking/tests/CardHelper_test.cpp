// The credit-card assistant over the bundle's invented banks: the question of whether a bank's message
// service is open and its answers, the service sheet, the operator choice, the form of a message with typed
// pieces, calls, and the text-message composer of the simulated phone.
#include <gtest/gtest.h>

#include "features/banking/cardhelper/CardHelperViewController.h"
#include "features/banking/cardhelper/SendMessageViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewControllers.h"

namespace {

// Walks the credit-card assistant as a user would and checks which text message or phone call
// comes out at the end. The fixture opens the bank list. A test then picks a bank, answers the
// open question if one is up, presses a service on the sheet, and lands in the composer, in the
// form for typed pieces, or in an alert. Sent messages and opened addresses are read from the
// simulated phone, where they pile up during a test, so whole-list comparisons need that list to
// start empty.
constexpr const char* kHuaxin = "10690001001";

class CardHelper : public FeatureWorld {
protected:
    // The base set-up goes first because the driver and the navigation used here come from it. A
    // fatal failure in SetUp makes gtest skip the test body, so the tests can use `helper` without
    // checking it for null.
    void SetUp() override {
        FeatureWorld::SetUp();
        ASSERT_TRUE(openTile("CardHelperViewController"));
        helper = std::dynamic_pointer_cast<CardHelperViewController>(navigation->topViewController());
        ASSERT_TRUE(helper) << driver.screenText();
    }
    // Leaves either the open question or, for a bank without one, the service sheet on screen.
    // Callers that handle both kinds of bank look at the alerts before pressing on.
    void chooseBank(const std::string& name) {
        ASSERT_TRUE(driver.selectRow(name)) << driver.lastError();
        driver.settle();
    }
    // The buttons of the topmost alert, or of the sheet when no alert is up.
    std::vector<std::string> shownButtons() const {
        // An alert hides the sheet from this check. With neither up the result is an empty list,
        // which the case table relies on for a bank that offers no way of opening.
        const auto alerts = driver.alerts();
        if (!alerts.empty()) return alerts.back()->buttonTitles();
        const auto sheets = driver.actionSheets();
        return sheets.empty() ? std::vector<std::string>{} : sheets.back()->buttonTitles();
    }
    // 0 means that no alert is up, and the case table uses the same 0 for "no alert follows".
    int topAlertTag() const {
        const auto alerts = driver.alerts();
        return alerts.empty() ? 0 : alerts.back()->tag();
    }
    void press(const std::string& button) {
        ASSERT_TRUE(driver.pressAlertButton(button)) << driver.lastError() << driver.screenText();
        // Half a second is longer than the tenth of a second the sheet waits after "已开通", so a
        // service can be pressed straight after that answer.
        advance(0.5);
    }
    // The composer on screen: its recipients and body; "发送" sends.
    std::shared_ptr<ui::MessageComposeViewController> composer() const {
        // The composer is presented over the tabs and not pushed on the navigation, so it is
        // looked up there. The cast gives null when nothing, or some other screen, is presented.
        return std::dynamic_pointer_cast<ui::MessageComposeViewController>(tabs->presentedViewController());
    }
    void sendFromComposer() {
        ASSERT_TRUE(composer()) << driver.screenText();
        ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
        advance(1);
        // The composer has to close itself after "发送", whether the sending worked or failed; the
        // failing-network case comes through here too.
        EXPECT_FALSE(composer());
    }
    // Null while another screen, such as the bank list, is on top, so it also serves as a plain
    // test of whether the form opened.
    std::shared_ptr<SendMessageViewController> form() const {
        return std::dynamic_pointer_cast<SendMessageViewController>(navigation->topViewController());
    }

    std::shared_ptr<CardHelperViewController> helper;
};

TEST_F(CardHelper, TheBanksComeFromTheBundleList) {
    EXPECT_EQ(driver.title(), "信用卡助手");
    std::vector<std::string> banks;
    for (const auto& row : driver.rows(helper->listview)) banks.push_back(row.text);
    EXPECT_EQ(banks, (std::vector<std::string>{"华信银行", "云岭银行", "海岳银行", "江川银行", "北辰银行"}));
}

TEST_F(CardHelper, TheOpenQuestionLeadsToTheSheetOrToTheWaysOfOpeningTheBankOffers) {
    struct Case {
        const char* bank;
        const char* answer;                 // to the open question
        int nextTag;                        // the alert that follows (0: none)
        std::vector<std::string> buttons;   // its buttons
    };
    // One bank for each outcome of "未开通": both ways, message alone, call alone, and none. For 江川银行
    // no alert may follow, hence tag 0 and an empty button list.
    const Case kCases[] = {
        {"华信银行", "未开通", CardHelperViewController::MessageOrCall, {"短信开通", "电话开通"}},
        {"云岭银行", "未开通", CardHelperViewController::MessageOnly, {"否", "短信开通"}},
        {"海岳银行", "未开通", CardHelperViewController::CallOnly, {"否", "电话开通"}},
        {"江川银行", "未开通", 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bank);
        chooseBank(c.bank);
        EXPECT_EQ(topAlertTag(), CardHelperViewController::OpenQuestion);
        EXPECT_EQ(shownButtons(), (std::vector<std::string>{"已开通", "未开通"}));
        press(c.answer);
        EXPECT_EQ(topAlertTag(), c.nextTag);
        EXPECT_EQ(shownButtons(), c.buttons);
        EXPECT_TRUE(driver.actionSheets().empty());
        if (!c.buttons.empty()) {
            press(c.buttons.front());
        }
        // A round has to end on the bank list, because the next one starts by selecting a row
        // there. For 华信银行 the first button is "短信开通", which brings up the composer, and it is
        // cancelled here.
        if (composer()) {
            ASSERT_TRUE(driver.tap("取消"));
        }
        if (form()) {
            ASSERT_TRUE(driver.goBack());
        }
        advance(1);
    }
}

TEST_F(CardHelper, AnOpenServiceShowsTheSheetATenthOfASecondLaterAndABankWithoutAQuestionAtOnce) {
    chooseBank("华信银行");
    // Pressed through the driver and not through `press`, whose half second would run past the
    // delay this test measures.
    ASSERT_TRUE(driver.pressAlertButton("已开通"));
    driver.settle();
    EXPECT_TRUE(driver.actionSheets().empty());
    advance(0.1);
    ASSERT_EQ(driver.actionSheets().size(), 1u);
    EXPECT_EQ(driver.actionSheets()[0]->title(), "华信银行信用卡服务");
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"查询余额", "查询账单", "按月账单", "开通提醒", "账单分期", "取消"}));
    press("取消");
    EXPECT_FALSE(composer());

    chooseBank("北辰银行");
    // No time is advanced after choosing this bank, so the sheet must already be there.
    EXPECT_TRUE(driver.alerts().empty());
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"查询余额", "临时额度", "取消"}));
}

TEST_F(CardHelper, AReadyMessageGoesToTheComposerAddressedToItsBanksNumber) {
    chooseBank("北辰银行");
    press("查询余额");
    ASSERT_TRUE(composer()) << driver.screenText();
    EXPECT_EQ(composer()->recipients(), std::vector<std::string>{"10690005005"});
    EXPECT_EQ(composer()->body(), "BCYE");
    sendFromComposer();

    // The opening message chosen from the question keeps the bank's number too.
    chooseBank("华信银行");
    press("未开通");
    press("短信开通");
    sendFromComposer();
    // The whole list is compared in sending order. Had the first bank's number stuck, the second
    // entry would show 10690005005 in place of 华信银行's own number.
    EXPECT_EQ(ui::ComposerSimulator::sentMessages(),
              (std::vector<ui::SentTextMessage>{{{"10690005005"}, "BCYE"}, {{kHuaxin}, "KTDX"}}));
    EXPECT_TRUE(driver.alerts().empty());
}

TEST_F(CardHelper, TheOperatorAlertHasNoExtraCancelAndAOneOperatorListDoesNothing) {
    chooseBank("云岭银行");
    press("已开通");
    press("查询额度");
    EXPECT_EQ(topAlertTag(), CardHelperViewController::Carrier);
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->title(), CardHelperViewController::kCarrierTitle);
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"移动用户", "联通用户", "电信用户"}));
    // Index 2 is "电信用户", the last of the three operators: the alert's cancel position is taken by
    // a real choice, so pressing it must not be treated as backing out.
    EXPECT_EQ(driver.alerts()[0]->cancelButtonIndex(), 2);
    press("电信用户");  // the one shown as cancel picks its operator too
    ASSERT_TRUE(composer()) << driver.screenText();
    EXPECT_EQ(composer()->recipients(), std::vector<std::string>{"10690002003"});
    EXPECT_EQ(composer()->body(), "ED");
    sendFromComposer();

    // The bank is chosen afresh because the earlier message ended its sheet. This service must
    // leave nothing behind: no alert, sheet, composer or pushed screen.
    chooseBank("云岭银行");
    press("已开通");
    press("积分查询");
    EXPECT_TRUE(driver.alerts().empty());
    EXPECT_TRUE(driver.actionSheets().empty());
    EXPECT_FALSE(composer());
    EXPECT_EQ(navigation->topViewController(), helper);
}

TEST_F(CardHelper, TheFormJoinsItsFixedAndTypedPiecesInOrder) {
    struct Case {
        const char* bank;
        const char* function;
        std::vector<std::string> typed;  // into the first and the second field
        const char* placeholder2;
        const char* placeholder4;        // "" when the fourth line is hidden
        const char* body;
        const char* phone;
    };
    // The body is fixed text, first typed piece, fixed text, second typed piece, with absent
    // pieces adding nothing. "临时额度" gives LSED + 8888 + * + 5000, "按月账单" has nothing between its
    // two pieces and gives YD123405, and "开通提醒" ends in the fixed #1 with its fourth line hidden.
    const Case kCases[] = {
        {"华信银行", "查询账单", {"1234"}, "请输入卡号后四位", "", "ZD1234", kHuaxin},
        {"华信银行", "开通提醒", {"1234"}, "请输入卡号后四位", "", "TX1234#1", kHuaxin},
        {"华信银行", "按月账单", {"1234", "05"}, "请输入卡号后四位", "请输入月份", "YD123405", kHuaxin},
        {"华信银行", "账单分期", {"1234", "12"}, "请输入卡号后四位", "请输入分期期数", "FQ1234#12", kHuaxin},
        {"北辰银行", "临时额度", {"8888", "5000"}, "请输入卡号后四位", "请输入申请金额", "LSED8888*5000", "10690005005"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.function);
        chooseBank(c.bank);
        // 北辰银行 asks no question and shows its sheet directly, so there is nothing to answer for
        // it.
        if (!driver.alerts().empty()) {
            press("已开通");
        }
        press(c.function);
        auto screen = form();
        ASSERT_TRUE(screen) << driver.screenText();
        EXPECT_EQ(driver.title(), c.function);
        EXPECT_EQ(screen->part2Field->placeholder(), c.placeholder2);
        EXPECT_EQ(screen->part2Field->keyboardType(), ui::KeyboardType::NumberPad);
        // The first field has the keyboard as soon as the form opens, without a tap.
        EXPECT_EQ(screen->part2Field->isFirstResponder(), true);
        EXPECT_EQ(screen->part4Field->isHidden(), std::string(c.placeholder4).empty());
        if (!screen->part4Field->isHidden()) {
            EXPECT_EQ(screen->part4Field->placeholder(), c.placeholder4);
        }
        ASSERT_TRUE(driver.type(screen->part2Field, c.typed[0]));
        // A second piece is typed just for the cases that show the fourth line, so `typed` must
        // have two entries exactly where `placeholder4` is not empty.
        if (c.typed.size() > 1) {
            ASSERT_TRUE(driver.type(screen->part4Field, c.typed[1]));
        }
        ASSERT_TRUE(driver.tap(SendMessageViewController::kSend)) << driver.lastError();
        advance(0.5);
        ASSERT_TRUE(composer()) << driver.screenText();
        EXPECT_EQ(composer()->body(), c.body);
        EXPECT_EQ(composer()->recipients(), std::vector<std::string>{c.phone});
        sendFromComposer();
        // Sending closes the composer but leaves the form on top, so the test goes back itself
        // before the next bank is chosen.
        ASSERT_TRUE(driver.goBack());
        advance(1);
    }
    EXPECT_EQ(ui::ComposerSimulator::sentMessages().size(), std::size(kCases));
}

TEST_F(CardHelper, ATouchOnTheFormsEmptySpacePutsTheKeyboardAway) {
    chooseBank("华信银行");
    press("已开通");
    press("查询账单");
    auto screen = form();
    ASSERT_TRUE(screen) << driver.screenText();
    ASSERT_TRUE(driver.type(screen->part2Field, "1234")) << driver.lastError();
    ASSERT_TRUE(screen->part2Field->isFirstResponder());
    // The touch takes the focus from the field but must not clear what was typed.
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(screen->part2Field->isFirstResponder());
    EXPECT_EQ(screen->part2Field->text(), "1234");
}

TEST_F(CardHelper, AMessageWithOnlyATypedPieceOpensTheFormAsLaidOut) {
    chooseBank("云岭银行");
    press("已开通");
    press("激活卡片");
    auto screen = form();
    ASSERT_TRUE(screen) << driver.screenText();
    // With no fixed text before the typed piece, the label and the hint stay empty and the limit
    // stays 0.
    EXPECT_EQ(screen->part1Label->text(), "");
    EXPECT_EQ(screen->part2Field->placeholder(), "");
    EXPECT_EQ(screen->part2FieldLimit, 0);
}

TEST_F(CardHelper, ACallIsConfirmedWithItsNumberAndOpensTheTelephoneAddress) {
    struct Case {
        const char* bank;
        const char* offer;
        const char* number;
    };
    const Case kCases[] = {{"华信银行", "电话开通", "4000001001"}, {"海岳银行", "电话开通", "4000003003"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bank);
        chooseBank(c.bank);
        press("未开通");
        press(c.offer);
        EXPECT_EQ(topAlertTag(), CardHelperViewController::CallConfirm);
        ASSERT_EQ(driver.alerts().size(), 1u);
        EXPECT_EQ(driver.alerts()[0]->title(), c.number);
        EXPECT_EQ(shownButtons(), (std::vector<std::string>{"取消", "拨打"}));
        // Opened addresses add up over the rounds, so the count is taken just before the choice
        // and compared with that, not with a fixed number.
        const size_t opened = ui::Application::shared()->openedURLs().size();
        press("取消");
        EXPECT_EQ(ui::Application::shared()->openedURLs().size(), opened);
        // Cancelling drops the whole path, so the bank, the answer and the offer are chosen again
        // before the call is confirmed.
        chooseBank(c.bank);
        press("未开通");
        press(c.offer);
        press("拨打");
        ASSERT_EQ(ui::Application::shared()->openedURLs().size(), opened + 1);
        EXPECT_EQ(ui::Application::shared()->openedURLs().back(), std::string("tel://") + c.number);
    }
}

TEST_F(CardHelper, APhoneWithoutTheComposerOrTheMeansToSendOrAFailingNetworkSaysSo) {
    struct Case {
        bool available, canSend, fails;
        const char* alert;
    };
    const Case kCases[] = {
        {false, false, false, "iOS版本过低,iOS4.0以上才支持程序内发送短信"},
        {true, false, false, "设备没有短信功能"},
        {true, true, true, "短信发送失败"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.alert);
        // All three switches are set in each round because they would otherwise keep the value of
        // the round before.
        ui::ComposerSimulator::setMessageComposerAvailable(c.available);
        ui::ComposerSimulator::setCanSendText(c.canSend);
        ui::ComposerSimulator::setSendingFails(c.fails);
        chooseBank("北辰银行");
        press("查询余额");
        // The first two cases are refused before a composer appears. The third gets its composer
        // and fails on sending, so the alert comes after it has closed.
        if (c.fails) {
            sendFromComposer();
        }
        // The text ends in "/" because the alert has a title and an empty message after the
        // separator.
        EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string(c.alert) + "/"});
        EXPECT_EQ(shownButtons(), std::vector<std::string>{"关闭"});
        press("关闭");
    }
    // A failed sending is not recorded as sent either.
    EXPECT_TRUE(ui::ComposerSimulator::sentMessages().empty());
}

}  // namespace
