// The reader facade and the audio-jack manager against fake adapters on the simulated headset jack.
#include "reader/manager/QmPOSManager.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/tests/ReaderWorld.h"

namespace {

using Call = sim::FakeAdapter::Call;

// Adds two things to the reader world: a start with a reader already detected, and a way to tell
// that the chooser is on screen.
class Facade : public ReaderWorld {
protected:
    // A plugged jack and a detected type 6 reader, with the fake's calls so far forgotten.
    void detectedReader() {
        // The facade is fetched before the plug goes in, so that it exists to hear the plug-in and
        // start the detection.
        facade();
        plug();
        ASSERT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
    }
    // The chooser is presented inside a navigation controller, so its class is read from the top
    // screen. With nothing presented the cast gives null and the answer is false.
    bool chooserIsUp() const {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        return navigation && std::string(navigation->topViewController()->className()) == "SelectPOSViewController";
    }
};

TEST_F(Facade, PluggingInOnAFreshInstallDetectsTheDefaultReaderAndStoresIt) {
    facade();
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeNone);
    plug();
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
    EXPECT_EQ(storedType(), kPOSTypeDefault);
    EXPECT_EQ(facade()->currentPOSTypeString(), "ZENTA_EMV");
    // The manager attaches itself as listener before it asks for the reader number; in the other
    // order an answer could arrive with nobody listening.
    EXPECT_EQ(fake->calls(), (std::vector<Call>{{"setListener", "manager"}, {"getKsn", ""}}));
}

TEST_F(Facade, PluggingInDetectsTheStoredAudioTypeAndTheDefaultForABluetoothOne) {
    struct Case {
        POSType stored;
        POSType detected;
    };
    // A stored audio type is probed as it is. 22 and 26 are Bluetooth types, which can't be on the
    // headset jack, so the default is probed in their place and then replaces them in the store.
    const Case cases[] = {{4, 4}, {22, kPOSTypeDefault}, {26, kPOSTypeDefault}};
    facade();
    plug();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto reader = fnd::make<sim::FakeAdapter>(c.detected);
        sim::FakeAdapter::install(reader, {c.detected});
        QmPOSManager::setUserPOSType(c.stored);
        // The jack is already plugged, so the plug-in handler is called directly to run the
        // detection again for each stored type.
        facade()->headsetListenerPlugIn(true);
        settle();
        EXPECT_EQ(facade()->currentPOSType(), c.detected);
        EXPECT_EQ(storedType(), c.detected);
    }
}

TEST_F(Facade, AHeadsetAlreadyInAtStartDetectsAtOnce) {
    // The plug goes in before the facade is first used, so the detection has to come from its
    // start and not from a plug-in event.
    jack->plug(std::make_shared<SilentPlug>());
    facade();
    settle();
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
}

TEST_F(Facade, AFailedDetectionLeavesNoTypeAndKeepsTheStoredOne) {
    QmPOSManager::setUserPOSType(4);
    plug();
    // With no reader number to give, the fake fails the probe. Only a successful detection writes
    // the store, so the 4 stored above must survive.
    fake->ksn.reset();
    EXPECT_EQ(detect(kPOSTypeDefault), kPOSTypeNone);
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeNone);
    EXPECT_FALSE(facade()->isBLPOS());
    EXPECT_EQ(storedType(), 4);
}

TEST_F(Facade, ATypeWithoutAnAdapterFailsDetectionSoAReadOpensTheChooser) {
    plug();
    // No adapter is installed for type 5. The completion is still called, with kPOSTypeNone; an
    // empty optional would mean that it was never called.
    EXPECT_EQ(detect(5), kPOSTypeNone);
    Outcome out;
    facade()->getCardData(out.stateBlock(), out.cardDataBlock());
    settle();
    EXPECT_TRUE(chooserIsUp());
    // Opening the chooser ends the read: its result block isn't called, not even with a failure.
    EXPECT_EQ(out.results, 0);
}

TEST_F(Facade, TheDetectedTypeIsAnsweredAtOnceAndProbedAgain) {
    detectedReader();
    std::vector<POSType> answers;
    // The known type is answered at once, but the probe still runs. Its failure clears the
    // detected type without a second answer, so the read further down finds no reader although the
    // caller was told the default.
    fake->ksn.reset();  // the second probe fails
    facade()->startDetect(kPOSTypeDefault, [&](POSType t) { answers.push_back(t); });
    EXPECT_EQ(answers, std::vector<POSType>{kPOSTypeDefault}) << "answered before the probe";
    settle();
    EXPECT_EQ(answers, std::vector<POSType>{kPOSTypeDefault}) << "the probe's failure answers nobody";
    // The first pair of calls belongs to detectedReader and the second pair to the new probe.
    EXPECT_EQ(fake->callNames(), (std::vector<std::string>{"setListener", "getKsn", "setListener", "getKsn"}));
    Outcome out;
    facade()->getCardData(out.stateBlock(), out.cardDataBlock());
    settle();
    EXPECT_TRUE(chooserIsUp());
}

TEST_F(Facade, DetectionWithoutHeadsetAlertsAndKeepsTheCompletionUntilReplaced) {
    int first = 0;
    // Without a headset this completion is neither answered nor dropped. The facade's own
    // detection after the plug-in replaces it, so first stays 0 even when detections succeed
    // later.
    facade()->startDetect(kPOSTypeDefault, [&](POSType) { ++first; });
    settle();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"请插入设备"});
    EXPECT_TRUE(fake->calls().empty());
    jack->plug(std::make_shared<SilentPlug>());  // the facade detects with a completion of its own
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(detect(kPOSTypeDefault), kPOSTypeDefault);
    EXPECT_EQ(first, 0);
}

TEST_F(Facade, ADetectionWithoutCompletionIsIgnored) {
    facade();
    plug();
    // The count is taken after the plug-in detection, so any adapter call made for the null
    // completion would show as a difference.
    const size_t calls = fake->calls().size();
    facade()->startDetect(kPOSTypeDefault, nullptr);
    settle();
    EXPECT_EQ(fake->calls().size(), calls);
    EXPECT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
}

TEST_F(Facade, EachTypeAsksItsAdapterForTheReaderNumberAndTakesTheTypeItReports) {
    struct Case {
        POSType asked;
        POSType adapter;   // whose adapter is asked
        POSType reports;   // the type that adapter answers with
        const char* call;
    };
    // Types 2 and 3 are asked through getExtKsn, and here each reports the other: asking 2 answers
    // 3, and 3 is what gets stored. 0 and 12 have no adapter of their own and fall back to the one
    // for type 6.
    const Case cases[] = {
        {1, 1, 1, "getKsn"},    {2, 2, 3, "getExtKsn"}, {3, 3, 2, "getExtKsn"}, {4, 4, 4, "getKsn"},
        {5, 5, 5, "getKsn"},    {6, 6, 6, "getKsn"},    {0, 6, 6, "getKsn"},    {12, 6, 6, "getKsn"},
    };
    plug();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto reader = fnd::make<sim::FakeAdapter>(c.reports);
        sim::FakeAdapter::install(reader, {c.adapter});
        facade()->resetElements();  // not the type detected before: no answer at once
        EXPECT_EQ(detect(c.asked), c.reports);
        auto calls = reader->calls();
        // The size is unsigned, so with fewer than two calls the subtraction below would wrap
        // round to a huge index.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], (Call{"setListener", "manager"}));
        EXPECT_EQ(calls.back().name, c.call);
        EXPECT_EQ(storedType(), c.reports);
    }
}

TEST_F(Facade, ANewTypeDetachesThePreviousAdapter) {
    plug();
    auto swipe = fnd::make<sim::FakeAdapter>(4);
    sim::FakeAdapter::install(swipe, {4});
    ASSERT_EQ(detect(4), 4);
    // Going from 4 to the default must take the listener away from the swipe adapter, so that a
    // late answer from it can't pass for one from the new reader.
    ASSERT_EQ(detect(kPOSTypeDefault), kPOSTypeDefault);
    EXPECT_EQ(swipe->calls().back(), (Call{"setListener", "none"}));
    EXPECT_EQ(fake->calls().front(), (Call{"setListener", "manager"}));
}

// Every facade operation goes to the audio-jack manager for audio types and to the Bluetooth manager
// (which does nothing yet) for Bluetooth ones.
struct Op {
    const char* name;
    // The blocks made from the Outcome point back to it, so it has to outlive all work the
    // operation queues. The tests therefore settle before it goes out of scope.
    std::function<void(QmPOSManager&, Outcome&)> run;
    const char* adapterCall;
    // The adapter's last call after it, when there is one.
    const char* thenCall = nullptr;
};
// The order of the rows matters for the audio test, which runs them against one reader without a
// reset. cancelSwipeAction leads to its second adapter call only because the getCardData row
// before it left a card waiting for its PIN.
const Op kOps[] = {
    {"getPsamNumber", [](QmPOSManager& f, Outcome& o) { f.getPsamNumber(o.textBlock()); }, "getKsn"},
    {"getCardNumber", [](QmPOSManager& f, Outcome& o) { f.getCardNumber(o.stateBlock(), o.textBlock()); },
     "getCardNo"},
    {"getCardData", [](QmPOSManager& f, Outcome& o) { f.getCardData(o.stateBlock(), o.cardDataBlock()); },
     "getCardData"},
    // The card data read before it waits for the PIN on the phone: the reader that handed the card over hears
    // that its read was cancelled.
    {"cancelSwipeAction", [](QmPOSManager& f, Outcome&) { f.cancelSwipeAction(); }, "stopSwipe", "posPaySucceed"},
    {"posPaySucceed", [](QmPOSManager& f, Outcome&) { f.posPaySucceed(true, "交易成功"); }, "posPaySucceed"},
};

TEST_F(Facade, OperationsOnAnAudioTypeReachItsAdapter) {
    detectedReader();
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Outcome out;
        op.run(*facade(), out);
        settle();
        const auto& calls = fake->calls();
        ASSERT_GE(calls.size(), 2u);
        // When a second call is expected, the operation's own call is the last but one: for
        // cancelSwipeAction that is stopSwipe, followed by posPaySucceed.
        if (op.thenCall) {
            EXPECT_EQ(calls[calls.size() - 2].name, op.adapterCall);
            EXPECT_EQ(calls.back().name, op.thenCall);
        } else {
            EXPECT_EQ(calls.back().name, op.adapterCall);
        }
    }
}

TEST_F(Facade, OperationsOnABluetoothTypeLeaveTheAudioManagerAlone) {
    // No reader has been detected here; the stored type alone makes the facade choose the
    // Bluetooth side.
    QmPOSManager::setUserPOSType(22);
    ASSERT_TRUE(facade()->isBLPOS());
    EXPECT_EQ(facade()->currentPOSTypeString(), "ZENTA_M188");
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Outcome out;
        op.run(*facade(), out);
        // Printing and resetting aren't in kOps, so they run beside every row to show that they
        // leave the audio side alone too.
        facade()->posPrint("小票", nullptr);
        facade()->resetElements();
        settle();
        EXPECT_TRUE(fake->calls().empty());
        EXPECT_EQ(POSAudioManager::sharedPOSAudioManager()->currentPOSCOMMType(), POSCOMMNone);
        EXPECT_EQ(out.results, 0);
        EXPECT_TRUE(out.states.empty());
        // A read finds no Bluetooth reader detected, so the Bluetooth manager's own gate opens the chooser.
        if (presented()) presented()->dismissViewController(false);
        settle();
    }
}

TEST_F(Facade, ReadsWithoutADetectedReaderOpenTheChooserAndAnswerNobody) {
    for (const Op& op : kOps) {
        // Stopping a swipe and reporting a payment aren't reads and need no reader, so only the
        // three read operations must open the chooser.
        if (std::string(op.adapterCall) == "stopSwipe" || std::string(op.adapterCall) == "posPaySucceed") continue;
        SCOPED_TRACE(op.name);
        Outcome out;
        op.run(*facade(), out);
        settle();
        EXPECT_TRUE(chooserIsUp());
        EXPECT_EQ(out.results, 0);
        EXPECT_TRUE(fake->calls().empty());
        // The chooser is closed after each row; otherwise the next row could pass on the one left
        // over from this row.
        presented()->dismissViewController(false);
        settle();
    }
}

TEST_F(Facade, PluggingInClosesTheChooserOnceAReaderIsDetected) {
    facade();
    Outcome out;
    facade()->getCardData(out.stateBlock(), out.cardDataBlock());
    settle();
    ASSERT_TRUE(chooserIsUp());
    // This time the detection is started by the plug and not by a choice in the list, and its
    // success must still dismiss the chooser.
    plug();
    EXPECT_FALSE(presented());
}

}  // namespace
