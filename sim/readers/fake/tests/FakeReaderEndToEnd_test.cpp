// A card read as a person meets it: a reader on the simulated headset jack, the fake adapter reporting
// from its own thread, the swipe prompt, the phone PIN screen, Cancel, and pulling the reader out.
#include <gtest/gtest.h>

#include "app/VarnelAppDelegate.h"
#include "app/VarnelViewController.h"
#include "common/ZkNavigationController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/SwipeViewController.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "sim/audio/Jack.h"
#include "sim/readers/fake/FakeAdapter.h"

namespace {

using fnd::testing::world;

// A screen that reads card data the way the paying screens do: the prompt goes up on the first state 1
// and comes down on state 2 or the result.
struct CardReadScreen : VarnelViewController {
    int prompts = 0;
    int results = 0;
    std::string cardData;
    std::optional<std::string> password;
    bool ok = false;
    std::vector<std::string> messages;

    void startRead() {
        std::weak_ptr<CardReadScreen> self = sharedSelf<CardReadScreen>();
        QmPOSManager::sharedQmPOSManager()->getCardData(
            [self](const std::string& msg, POSStateType state) {
                fnd::performOnMainThread([self, msg, state] {
                    if (auto screen = self.lock()) screen->stateChanged(msg, state);
                });
            },
            [self](const std::string& data, const std::optional<std::string>& pin, POSBaseManager::CardDataEnd end) {
                const bool success = end == POSBaseManager::CardDataEnd::Read;
                fnd::performOnMainThread([self, data, pin, success] {
                    if (auto screen = self.lock()) screen->finished(data, pin, success);
                });
            });
    }
    void stateChanged(const std::string& msg, POSStateType state) {
        auto navigation = navigationController();
        if (state == POSStateWaitingForCard) {
            if (std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) return;
            ++prompts;
            navigation->pushViewController(ui::LayoutRegistry::createScreen("SwipeViewController"), true);
        } else if (state == POSStateEnded) {
            leavePrompt();
            messages.push_back(msg);
        }
    }
    void finished(const std::string& data, const std::optional<std::string>& pin, bool success) {
        leavePrompt();
        ++results;
        cardData = data;
        password = pin;
        ok = success;
    }
    void leavePrompt() {
        auto navigation = navigationController();
        if (std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()))
            navigation->popToViewController(sharedSelf<ui::ViewController>(), false);
    }
};

struct SilentPlug : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

class FakeReaderPayment : public ::testing::Test {
protected:
    void SetUp() override {
        registerReaderManagerClasses();
        registerPaymentClasses();
        opener = fnd::make<CardReadScreen>();
        navigation = fnd::make<ZkNavigationController>(opener);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        app->setWindow(window);
        ui::Application::shared()->setDelegate(app);

        fake = fnd::make<sim::FakeAdapter>(kPOSTypeDefault);
        fake->states = {{POSStateWaitingForCard, "请刷卡"}, {POSStateWaitingForCard, "请刷卡"}};
        fake->cardData = CardInfo{"FF0011223344556677", std::nullopt};
        fake->reportThread = fnd::Thread::startWithRunLoop("reader.io");
        fake->delay = fnd::fromSeconds(2);
        sim::FakeAdapter::install(fake, {kPOSTypeDefault});
        QmPOSManager::sharedQmPOSManager();
        world().runUntilIdle();
    }
    void plugReader() {
        jack->plug(std::make_shared<SilentPlug>());
        world().advance(fnd::fromSeconds(2) + fnd::kDeadlineLatency);
    }
    static void advance(double seconds) { world().advance(fnd::fromSeconds(seconds) + fnd::kDeadlineLatency); }
    // Card data that the reader still sends, from its own thread.
    void lateCardData() {
        fnd::performOnThread(fake->reportThread, [fake = fake] { fake->didGetCardData("FF99", std::string("000000")); },
                             false);
        world().runUntilIdle();
    }

    std::shared_ptr<VarnelAppDelegate> app = fnd::make<VarnelAppDelegate>();
    std::shared_ptr<CardReadScreen> opener;
    std::shared_ptr<ZkNavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::FakeAdapter> fake;
    ui::Driver driver;
};

TEST_F(FakeReaderPayment, ASwipeWithThePinTypedOnThePhone) {
    NEEDS_VIRTUAL_TIME();
    plugReader();
    EXPECT_EQ(QmPOSManager::sharedQmPOSManager()->currentPOSType(), kPOSTypeDefault);
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("POS_Type"), kPOSTypeDefault);

    opener->startRead();
    world().runUntilIdle();
    EXPECT_EQ(opener->prompts, 1) << "two waiting reports, one prompt";
    EXPECT_EQ(driver.title(), "请刷卡或插卡");

    advance(2);
    auto pin = std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
    ASSERT_TRUE(pin) << driver.screenText();
    EXPECT_EQ(opener->results, 0);
    ASSERT_TRUE(driver.type(pin->psdTextField, "123456")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();

    EXPECT_EQ(opener->results, 1);
    EXPECT_EQ(opener->cardData, "FF0011223344556677");
    EXPECT_EQ(opener->password, "123456");
    EXPECT_TRUE(opener->ok);
    EXPECT_EQ(driver.topScreen(), opener);
}

TEST_F(FakeReaderPayment, CancelOnThePromptEndsTheReadAndALateResultIsIgnored) {
    NEEDS_VIRTUAL_TIME();
    plugReader();
    fake->answersReads = false;
    opener->startRead();
    world().runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()));
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(opener->messages, std::vector<std::string>{"已取消"});
    EXPECT_EQ(driver.topScreen(), opener);
    lateCardData();
    EXPECT_EQ(opener->results, 0);
    EXPECT_EQ(fake->callNames().back(), "stopSwipe");
}

TEST_F(FakeReaderPayment, PullingTheReaderOutDuringAReadCancelsIt) {
    NEEDS_VIRTUAL_TIME();
    plugReader();
    fake->answersReads = false;
    opener->startRead();
    world().runUntilIdle();
    jack->unplug();
    world().runUntilIdle();
    EXPECT_EQ(opener->messages, std::vector<std::string>{"设备已拔出"}) << "the reader was removed, not cancelled";
    EXPECT_EQ(driver.topScreen(), opener);
    lateCardData();
    EXPECT_EQ(opener->results, 0);
}

TEST_F(FakeReaderPayment, AReadWithNoReaderDetectedOpensTheChooser) {
    opener->startRead();
    world().runUntilIdle();
    EXPECT_EQ(driver.title(), "请选择设备类型");
    EXPECT_EQ(opener->prompts, 0);
    EXPECT_EQ(opener->results, 0);
    EXPECT_TRUE(fake->calls().empty());
}

}  // namespace
