// The Bluetooth reader manager over fake Bluetooth adapters and the simulated radio.
#include "reader/manager/POSBTManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>

#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/tests/BTWorld.h"

namespace {

class BTManager : public BTWorld {
protected:
    static bool called(const sim::FakeAdapter& fake, const std::string& name) {
        auto names = fake.callNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(BTManager, BluetoothOffStopsEveryEntryPointWithTheAlertAndNoBlock) {
    struct Case {
        const char* entry;
        std::function<void(POSBTManager&, int& blocks)> run;
    };
    const Case kCases[] = {
        {"detection", [](POSBTManager& m, int& blocks) { m.startDetect(21, [&blocks](POSType) { ++blocks; }); }},
        {"connect step",
         [](POSBTManager& m, int& blocks) { m.getPsamNumber([&blocks](const std::string&, bool) { ++blocks; }); }},
        {"scan", [](POSBTManager& m, int& blocks) { m.scanBtDevice(22, [&blocks](const POSDeviceList&) { ++blocks; }); }},
    };
    connect(21);
    ASSERT_TRUE(manager()->detected());
    radio->setState(dev::BleManagerState::PoweredOff);
    settle();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        const auto before21 = fakes[21]->calls().size();
        const auto before22 = fakes[22]->calls().size();
        int blocks = 0;
        c.run(*manager(), blocks);
        advance(3);
        EXPECT_EQ(blocks, 0);
        EXPECT_EQ(alertTitles(), std::vector<std::string>{"请开启蓝牙开关"});
        EXPECT_EQ(fakes[21]->calls().size(), before21);
        EXPECT_EQ(fakes[22]->calls().size(), before22);
        while (!ui::Application::shared()->visibleAlerts().empty())
            ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        settle();
    }
}

TEST_F(BTManager, IsConnectedFollowsTheAdapterOfTheCurrentType) {
    EXPECT_FALSE(manager()->isConnected()) << "before a connection";
    for (POSType type = 21; type <= 26; ++type) {
        SCOPED_TRACE(type);
        connect(type);
        EXPECT_EQ(manager()->currentPOSType(), type);
        EXPECT_TRUE(manager()->isConnected());
    }
    struct Case {
        POSType type;
        bool connected;
    };
    // Type 26 is the last one connected; the others stay connected too.
    const Case kCases[] = {{0, false}, {6, false}, {3, false}, {21, true}, {25, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        manager()->scanBtDevice(c.type, nullptr);
        EXPECT_EQ(manager()->isConnected(), c.connected);
    }
    radio->setState(dev::BleManagerState::PoweredOff);
    settle();
    EXPECT_FALSE(manager()->isConnected()) << "the radio going off drops the link";
}

// A reader plugged into the jack while a Bluetooth reader is connected: the reads stay on the Bluetooth
// reader, and the person is told so at once rather than finding the swipe on the plugged one read by nobody.
// Pulling it out says nothing; with the Bluetooth reader gone, the next plug detects the jack reader.
TEST_F(BTManager, AJackReaderPluggedBesideAConnectedBluetoothReaderIsToldWhichReaderIsUsed) {
    std::optional<POSType> detected;
    facade()->startDetect(21, [&detected](POSType t) { detected = t; });
    settle();
    connect(21);
    ASSERT_EQ(detected, 21);
    ASSERT_TRUE(facade()->isBLPOS());
    plug();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"当前使用蓝牙刷卡器，请在蓝牙刷卡器上刷卡"});
    EXPECT_EQ(facade()->currentPOSType(), 21);
    EXPECT_TRUE(fake->calls().empty()) << "the jack reader is not asked";
    for (const auto& alert : ui::Application::shared()->visibleAlerts()) alert->pressButton(0);
    settle();
    unplug();
    EXPECT_TRUE(alertTitles().empty());
    radio->setState(dev::BleManagerState::PoweredOff);
    settle();
    ASSERT_FALSE(manager()->isConnected());
    plug();
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
}

// A reader plugged into the jack just before the connected Bluetooth reader's link is found lost (the reader
// switched off a moment earlier): once the loss is reported, the word that the Bluetooth reader is used leaves
// the screen and the jack reader still there is detected; one pulled out meanwhile is not asked, and the word
// stays for the person to close.
TEST_F(BTManager, AJackReaderPluggedBeforeTheBluetoothLinkIsFoundLostIsTakenUpThen) {
    struct Case {
        const char* name;
        bool stillPlugged;
    };
    const Case kCases[] = {{"the jack reader still plugged", true}, {"the jack reader pulled out meanwhile", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        radio->setState(dev::BleManagerState::PoweredOn);
        settle();
        facade()->startDetect(21, [](POSType) {});
        settle();
        connect(21);
        ASSERT_TRUE(manager()->isConnected());
        plug();
        ASSERT_EQ(alertTitles(), std::vector<std::string>{"当前使用蓝牙刷卡器，请在蓝牙刷卡器上刷卡"});
        if (!c.stillPlugged) unplug();
        const auto before = fake->calls().size();
        radio->setState(dev::BleManagerState::PoweredOff);
        settle();
        ASSERT_FALSE(manager()->isConnected());
        // What the adapter of the lost link reports.
        manager()->zkPOSKsn(kPOSTypeNone, "设备已断开");
        settle();
        EXPECT_EQ(alertTitles().empty(), c.stillPlugged) << "the word leaves only for the reader taken up";
        const auto calls = fake->calls();
        const std::vector<sim::FakeAdapter::Call> asked(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
        const bool detected = std::any_of(asked.begin(), asked.end(), [](const auto& call) { return call.name == "getKsn"; });
        EXPECT_EQ(detected, c.stillPlugged);
        if (c.stillPlugged) {
            EXPECT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
            unplug();
        }
        while (!ui::Application::shared()->visibleAlerts().empty())
            ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        settle();
    }
}

// A reader plugged into the jack while the Bluetooth reader chosen is not there (switched off, its scan window still
// looking for it): the Bluetooth adapter is let go, so that it keeps nothing on the jack and no scan window over
// the screen, and the plugged reader is detected.
TEST_F(BTManager, AJackReaderPluggedWhileTheBluetoothReaderIsNotThereLetsGoOfItsAdapter) {
    facade()->startDetect(21, [](POSType) {});
    settle();
    ASSERT_NE(fakes[21]->searchWin(), nullptr) << "no reader linked: the scan window looks for one";
    ASSERT_FALSE(manager()->isConnected());
    plug();
    EXPECT_EQ(fakes[21]->calls().back(), (sim::FakeAdapter::Call{"setListener", "none"}));
    EXPECT_EQ(fakes[21]->searchWin(), nullptr);
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_TRUE(called(*fake, "getKsn")) << "the jack reader is detected";
}

// A Bluetooth reader linked a moment ago, its number still on its way, is kept when a reader is plugged into the
// jack meanwhile: its number still reaches the manager.
TEST_F(BTManager, AJackReaderPluggedWhileTheBluetoothReadersNumberComesKeepsThatReader) {
    facade()->startDetect(21, [](POSType) {});
    settle();
    link(21);
    ASSERT_FALSE(manager()->detected());
    plug();
    EXPECT_NE(fakes[21]->calls().back(), (sim::FakeAdapter::Call{"setListener", "none"}));
    advance(BTBaseManager::kKsnDelaySeconds);
    EXPECT_TRUE(manager()->detected());
}

TEST_F(BTManager, ScanForAnotherTypeMakesItCurrentAndKeepsTheOldType) {
    std::optional<POSType> detected;
    manager()->startDetect(21, [&detected](POSType t) { detected = t; });
    settle();
    ASSERT_EQ(manager()->oldPOSType(), 21);
    POSDeviceList found;
    manager()->scanBtDevice(22, [&found](const POSDeviceList& list) { found = list; });
    EXPECT_EQ(manager()->currentPOSType(), 22);
    EXPECT_EQ(manager()->oldPOSType(), 21);
    EXPECT_EQ(fakes[21]->calls().back(), (sim::FakeAdapter::Call{"setListener", "none"}));
    EXPECT_EQ(fakes[22]->callNames(), (std::vector<std::string>{"setListener", "scanNewDevices"}));
    advance(0.5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->name(), "M322-01") << "only readers of the scanned model";
    EXPECT_FALSE(detected) << "no reader connected yet";
}

TEST_F(BTManager, PrintsOnlyOnTheType26ReaderWithAText) {
    struct Case {
        POSType type;
        std::string text;
        bool prints;
    };
    const Case kCases[] = {{21, "receipt", false}, {26, "", false}, {26, "receipt", true}};
    auto image = ui::Image::make("sign", {10, 10});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        manager()->scanBtDevice(c.type, nullptr);
        manager()->posPrint(c.text, image);
        EXPECT_EQ(called(*fakes[c.type], "print"), c.prints);
    }
    EXPECT_EQ(fakes[26]->calls().back(), (sim::FakeAdapter::Call{"print", "2 receipt image"}));
}

TEST_F(BTManager, ThePaymentOutcomeGoesToEveryBluetoothType) {
    for (POSType type = 21; type <= 26; ++type) {
        manager()->scanBtDevice(type, nullptr);
        manager()->posPaySucceed(true, "ok");
        EXPECT_EQ(fakes[type]->calls().back(), (sim::FakeAdapter::Call{"posPaySucceed", "1 ok"})) << type;
    }
}

TEST_F(BTManager, ResetForgetsTheScanCompletion) {
    int lists = 0;
    manager()->scanBtDevice(21, [&lists](const POSDeviceList&) { ++lists; });
    manager()->resetElements();
    advance(0.5);
    EXPECT_EQ(lists, 0);
}

TEST_F(BTManager, TheReaderNumberIsReadTwoSecondsAfterTheConnection) {
    link(21);
    EXPECT_FALSE(called(*fakes[21], "getKsn_")) << "not at once";
    advance(BTBaseManager::kKsnDelaySeconds);
    EXPECT_TRUE(called(*fakes[21], "getKsn_"));
    EXPECT_TRUE(manager()->isConnected());
}

TEST_F(BTManager, TheDelayedReadDoesNothingForAnAdapterReleasedMeanwhile) {
    link(23);
    std::weak_ptr<sim::FakeBTAdapter> gone = fakes[23];
    POSAdapterTable::setAdapter(23, nullptr);
    fakes.erase(23);
    ASSERT_TRUE(gone.expired());
    advance(BTBaseManager::kKsnDelaySeconds);
    EXPECT_FALSE(manager()->isConnected());
}

TEST_F(BTManager, CancelEndsAWaitingCardReadAndStopsTheReader) {
    connect(24);
    fakes[24]->answersReads = false;
    Outcome outcome;
    manager()->getCardNumber(outcome.stateBlock(), outcome.textBlock());
    settle();
    manager()->cancelSwipeAction();
    settle();
    EXPECT_EQ(fakes[24]->callNames().back(), "stopSwipe");
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(outcome.states.back(), (std::pair<std::string, POSStateType>{"已取消", POSStateEnded}));
    EXPECT_EQ(outcome.results, 0);
}

// A card read asked between a link and the reader number it brings two seconds later is held for the
// number: it starts when the number comes, and the device chooser does not open for a reader that is linked.
// A number that fails, or a link that is gone before it, ends the held read with the reason.
TEST_F(BTManager, ACardReadAskedBeforeTheLinksNumberWaitsForIt) {
    struct Case {
        const char* what;
        POSType type;  // a reader of its own for each case
        std::function<void(sim::FakeBTAdapter&)> before;  // before the number is read
        bool reads;
        const char* failure;
    };
    const Case kCases[] = {
        {"the number comes", 21, nullptr, true, ""},
        {"the number fails", 23, [](sim::FakeBTAdapter& f) { f.ksn = std::nullopt, f.ksnFailure = "设备已断开"; }, false,
         "设备已断开"},
        {"the link is gone", 25, [](sim::FakeBTAdapter& f) { f.didPOSBTStateChange(POSBTStateNotConnected, "设备未连接"); },
         false, "设备未连接"},
    };
    const auto cardReads = [this](POSType type) {
        const auto names = fakes[type]->callNames();
        return std::count(names.begin(), names.end(), "getCardData");
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        manager()->resetElements();
        auto& fake = *fakes[c.type];
        fake.cardData = CardInfo{"FF0102030405", "000000"};  // the PIN taken on the reader
        link(c.type);
        ASSERT_FALSE(manager()->detected()) << "the number is not read yet";
        const auto before = cardReads(c.type);
        Outcome outcome;
        manager()->getCardData(outcome.stateBlock(), outcome.cardDataBlock());
        settle();
        EXPECT_FALSE(presented()) << "no chooser for a linked reader";
        EXPECT_EQ(cardReads(c.type), before) << "not before the number";
        if (c.before) c.before(fake);
        advance(BTBaseManager::kKsnDelaySeconds);
        settle();
        EXPECT_EQ(cardReads(c.type) - before, c.reads ? 1 : 0);
        ASSERT_EQ(outcome.results, 1);
        EXPECT_EQ(outcome.flag, c.reads);
        if (!c.reads) {
            EXPECT_EQ(outcome.text, c.failure);
        }
        EXPECT_FALSE(presented());
    }
}

}  // namespace
