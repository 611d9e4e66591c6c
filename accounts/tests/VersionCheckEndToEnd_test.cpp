// The update check against the back-end simulator over the real request client: the prompt, its buttons,
// the messages, the server's switch, unusable replies and the checker's lifetime.
#include <gtest/gtest.h>

#include "common/MsgHelp.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ZkVersionCheck.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// The tests hold the checker only through a weak pointer and read its expiry as the end of the
// check. What it reports is collected in `completions`.
class VersionCheck : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        show(fnd::make<ui::ViewController>());
    }
    // Starts a checker the test keeps only weakly, as its callers do.
    void start(bool showMsg) {
        // This local pointer is gone when start() returns. From then on the checker lives only as
        // long as its own pending work holds it, which is what the expiry checks rely on.
        auto checker = fnd::make<ZkVersionCheck>();
        weakChecker = checker;
        checker->startCheck(showMsg, [this](const std::string& text) { completions.push_back(text); });
    }
    // The fields are, in order, the version, the compulsory flag, the download address and the
    // release notes.
    void offer(sim::SimulatedUpdate update) {
        backend->setHandler("ClientUpdate2", sim::clientUpdate2Handler(std::move(update)));
    }
    // Until the reply has been handled: a prompt waits on screen, any other outcome lets the checker go.
    void waitForReply() {
        ASSERT_TRUE(waitFor([&] { return !driver.alerts().empty() || weakChecker.expired(); }));
        fnd::World::current()->runUntilIdle();
        // Counted since the last clearRequests(), so a table has to call nextCase() before each
        // check or the count would grow.
        EXPECT_EQ(sent("ClientUpdate2"), 1u);
    }
    // The URLs opened since the last nextCase().
    std::vector<std::string> opened() const {
        const auto& all = ui::Application::shared()->openedURLs();
        return {all.begin() + long(openedBefore), all.end()};
    }
    // Clears what one case of a table leaves behind: requests, scripts, completions, the overlay.
    void nextCase() {
        backend->clearRequests();
        backend->clearScripts();
        completions.clear();
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        // Pending work runs before the mark below is taken, so an address opened late still counts
        // for the old case.
        fnd::World::current()->runUntilIdle();
        openedBefore = ui::Application::shared()->openedURLs().size();
    }

    ui::Driver driver;
    std::weak_ptr<ZkVersionCheck> weakChecker;
    std::vector<std::string> completions;
    // Index into the application's growing list of opened addresses. If three were open at the
    // last nextCase(), opened() starts at the fourth; a test that never calls it sees the whole
    // list.
    size_t openedBefore = 0;
};

// Follows one optional update through to the end: the request, the prompt, the button press, the
// opened page, the completion and the release of the checker.
TEST_F(VersionCheck, AnOfferedUpdateShowsTheNotesAndOpensTheDownloadPage) {
    offer({"2.1.0", "n", "https://dl.varnel.example/2.1.0", {"修复若干问题", "新增转账"}});
    start(true);
    waitForReply();
    const auto request = backend->requests().back();
    EXPECT_EQ(request.attribute("token"), "0000");

    ASSERT_EQ(driver.alerts().size(), 1u);
    const auto alert = driver.alerts()[0];
    EXPECT_EQ(alert->title(), "已发现新版本，请更新");
    // The heading comes first, then each note on its own line. Without notes the heading stands
    // alone, as the PromptButtons cases show.
    EXPECT_EQ(alert->message(), "更新说明\n修复若干问题\n新增转账");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"以后再说", "马上更新"}));
    EXPECT_EQ(alert->bodyTextAlignment(), ui::TextAlignment::Left);
    EXPECT_TRUE(driver.overlays().empty());
    EXPECT_FALSE(weakChecker.expired()) << "the checker waits for the prompt";
    EXPECT_TRUE(completions.empty());

    ASSERT_TRUE(driver.pressAlertButton("马上更新")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(opened(), std::vector<std::string>{"https://dl.varnel.example/2.1.0"});
    // The completion receives the download address itself, and only after a button has been
    // pressed.
    EXPECT_EQ(completions, std::vector<std::string>{"https://dl.varnel.example/2.1.0"});
    EXPECT_TRUE(weakChecker.expired());
}

// Covers how the flag chooses the buttons and which addresses are opened. Only a lower-case "y"
// removes the "later" button; "Y" leaves both.
TEST_F(VersionCheck, PromptButtons) {
    struct Case {
        const char* name;
        sim::SimulatedUpdate update;
        std::vector<std::string> buttons;
        const char* press;
        // Empty where a press must open nothing: after "later", and for an address on the
        // application's own scheme.
        std::vector<std::string> opened;
    } kCases[] = {
        {"later opens nothing", {"2.1.0", "n", "https://dl.example/a", {}}, {"以后再说", "马上更新"}, "以后再说", {}},
        {"compulsory has one button",
         {"2.1.0", "y", "https://dl.example/b", {}},
         {"马上更新"},
         "马上更新",
         {"https://dl.example/b"}},
        {"upper-case must is not compulsory",
         {"2.1.0", "Y", "https://dl.example/c", {}},
         {"以后再说", "马上更新"},
         "马上更新",
         {"https://dl.example/c"}},
        {"an address on the application's scheme is not opened",
         {"2.1.0", "y", "sdk://pay?total_fee=100&product_id=1", {}},
         {"马上更新"},
         "马上更新",
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        nextCase();
        offer(c.update);
        // Messages are off here, yet the prompt must still appear: the flag silences the outcome
        // messages, not an offered update.
        start(false);
        waitForReply();
        ASSERT_EQ(driver.alerts().size(), 1u);
        EXPECT_EQ(driver.alerts()[0]->buttonTitles(), c.buttons);
        EXPECT_EQ(driver.alerts()[0]->message(), "更新说明");
        ASSERT_TRUE(driver.pressAlertButton(c.press)) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(opened(), c.opened);
        // The address is reported whichever button was pressed, and even when it was not opened.
        EXPECT_EQ(completions, std::vector<std::string>{c.update.updateUrl});
        EXPECT_TRUE(driver.overlays().empty());
        EXPECT_TRUE(weakChecker.expired());
    }
}

// Each outcome runs twice, with and without messages. The completion text must be the same both
// times; only the overlay depends on the flag.
TEST_F(VersionCheck, OutcomesWithAndWithoutMessages) {
    struct Case {
        const char* name;
        // A function rather than plain data, because some rows install a handler and others script
        // a single reply.
        std::function<void(sim::BackendSimulator&)> arrange;
        std::string outcome;
    } kCases[] = {
        {"up to date",
         [](sim::BackendSimulator& b) {
             b.setHandler("ClientUpdate2", sim::clientUpdate2Handler({"2.0.9", "n", "", {}}));
         },
         "当前已是最新版本!"},
        {"textually newer but numbered the same",
         [](sim::BackendSimulator& b) {
             b.setHandler("ClientUpdate2", sim::clientUpdate2Handler({"2.0.9.0", "n", "", {}}));
         },
         "当前已是最新版本!"},
        {"unreadable reply",
         [](sim::BackendSimulator& b) { b.script("ClientUpdate2", sim::ScriptedReply::raw(200, "<VoPay")); },
         "网络错误，请稍后重试"},
        {"reply of another name",
         [](sim::BackendSimulator& b) {
             // A failure reply that carries another request's name still has a message of its own,
             // and that text is reported instead of the general network error.
             b.script("ClientUpdate2",
                      sim::ScriptedReply::of(sim::BackendReply::failure("UserLogin", "9004", "未知的请求")));
         },
         "未知的请求"},
    };
    for (const Case& c : kCases) {
        for (bool showMsg : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (showMsg ? " with messages" : " silent"));
            // Has to come before arrange(), because it clears the scripts and would remove the
            // reply the row has just set up.
            nextCase();
            c.arrange(*backend);
            start(showMsg);
            waitForReply();
            EXPECT_EQ(completions, std::vector<std::string>{c.outcome});
            EXPECT_TRUE(driver.alerts().empty());
            const auto overlays = driver.overlays();
            if (showMsg) {
                ASSERT_EQ(overlays.size(), 1u);
                EXPECT_EQ(overlays[0]->labelText, c.outcome);
            } else {
                EXPECT_TRUE(overlays.empty());
            }
            EXPECT_TRUE(weakChecker.expired());
        }
    }
}

// The switch stops the check before anything is sent. The user sees the switch's reason, but the
// caller gets no completion, so it must not wait for one.
TEST_F(VersionCheck, ASwitchedOffCheckSendsNothingAndNeverCompletes) {
    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("ClientUpdate2"), fnd::Value{{"status", "1"}, {"reason", "暂停检查"}}}});
    start(true);
    // waitForReply() cannot be used here, since it expects exactly one request to have been sent.
    fnd::World::current()->runUntilIdle();
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->message(), "暂停检查");
    EXPECT_EQ(sent("ClientUpdate2"), 0u);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(weakChecker.expired());
}

TEST_F(VersionCheck, ATransportFailureReleasesTheCheckerWithoutCompleting) {
    backend->script("ClientUpdate2", sim::ScriptedReply::drop());
    start(true);
    // No completion comes after a transport failure, so the checker's release is the sign that it
    // has finished.
    ASSERT_TRUE(waitFor([&] { return weakChecker.expired(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(driver.alerts().empty());
}

}  // namespace
