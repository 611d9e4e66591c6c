// The background stop of the audio link: after 3 s without a transaction, after 10 s with error 68 during
// one, cancelled by a return to the foreground; the delayed calls fire strictly after their deadline.
#include <gtest/gtest.h>

#include "platform/foundation/ApplicationState.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// Every test starts with an identified reader on the audio link, so a stop shows up as a higher
// stopCount and an unknown product.
class BackgroundTest : public EmvCoreTest {
protected:
    void SetUp() override {
        EmvCoreTest::SetUp();
        identifiedReaderOnAudio();
    }
    void toBackground() {
        fnd::setApplicationState(fnd::ApplicationState::Background);
        // The state change has to be handled before the caller moves the clock, because the tests
        // measure the delay from here.
        settle();
    }
};

TEST_F(BackgroundTest, StopsAfterThreeSecondsSilentlyOrTenWithError68) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* sent;  // nullptr: empty history
        fnd::Duration delay;
        std::vector<std::string> reports;
    };
    // An empty history or a key query counts as no transaction: 3 s and no report. A started EMV
    // or card check gets 10 s and is reported as error 68.
    const Case cases[] = {
        {nullptr, 3s, {}},
        {"HostCmd_GetKsn_0x8238", 3s, {}},
        {"HostCmd_StartEmv_0x8200", 10s, {"PS_onError: 68 ErrorType_AudioBackgroundTimeout"}},
        {"HostCmd_CheckCardMode_0x8100", 10s, {"PS_onError: 68 ErrorType_AudioBackgroundTimeout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent ? c.sent : "empty history");
        fnd::setApplicationState(fnd::ApplicationState::Active);
        // The stop of the previous case left the product unknown, so the reader has to be
        // identified again.
        identifiedReaderOnAudio();
        data()->clearCommandHistory();
        if (c.sent) data()->addCommandHistory_Sent(c.sent);
        // The count keeps growing over the cases, so each one compares with its own starting
        // value.
        const int stopsBefore = engine->stopCount;
        toBackground();
        fnd::testing::world().advance(c.delay);
        EXPECT_EQ(engine->stopCount, stopsBefore) << "not yet at the deadline itself";
        fnd::testing::world().advance(fnd::kDeadlineLatency);
        settle();
        EXPECT_EQ(engine->stopCount, stopsBefore + 1) << "the link stops just after the deadline";
        EXPECT_TRUE(core->isUnknownProduct());
        EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
        // The stop forgets the reader but leaves the mode on audio.
        EXPECT_TRUE(core->commModeController()->isAudioMode());
        EXPECT_EQ(delegate->takeLines(), c.reports);
    }
}

TEST_F(BackgroundTest, TheForegroundCancelsTheStop) {
    NEEDS_VIRTUAL_TIME();
    data()->addCommandHistory_Sent("HostCmd_StartEmv_0x8200");
    toBackground();
    // 9 s is still inside the 10 s allowed after a start of EMV. The 5 s after the return make 14
    // s, so a stop that had not been cancelled would have fired by then.
    fnd::testing::world().advance(9s);
    fnd::setApplicationState(fnd::ApplicationState::Active);
    fnd::testing::world().advance(5s);
    settle();
    EXPECT_EQ(engine->stopCount, 0);
    EXPECT_FALSE(core->isUnknownProduct());
    EXPECT_TRUE(delegate->takeLines().empty());
}

TEST_F(BackgroundTest, NothingStopsOverBluetoothOrForALegacyCoreOrWithoutADelegate) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        std::function<void(BackgroundTest&)> setUp;
    };
    const Case cases[] = {
        {"Bluetooth link", [](BackgroundTest& t) { t.setMode(CommunicationMode_BTv4); }},
        {"legacy core", [](BackgroundTest& t) {
             t.data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "ProductID_OldFW_ChipSwipe");
         }},
        {"no delegate", [](BackgroundTest& t) { t.core->setDelegate({}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::setApplicationState(fnd::ApplicationState::Active);
        identifiedReaderOnAudio();
        // The change comes after the identification, which would otherwise run on the altered
        // link, product or delegate.
        c.setUp(*this);
        toBackground();
        // 11 s lies past both delays, 3 s and 10 s.
        fnd::testing::world().advance(11s);
        settle();
        EXPECT_EQ(engine->stopCount, 0);
        EXPECT_TRUE(delegate->takeLines().empty());
        // The last case took the delegate away from the core. The fixture still holds the object,
        // so it can be put back.
        core->setDelegate(delegate);
    }
}

}  // namespace
}  // namespace zenta::testing
