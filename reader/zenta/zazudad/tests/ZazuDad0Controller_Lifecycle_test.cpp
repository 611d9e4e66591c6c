// Set-up, hand-over to the link engine, link events and plug changes of the ZazuDad engine.
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

class ZazuDadLifecycle : public ZazuDadFixture {};

// Nothing is sent here: the expectations read the state that the fixture's set-up leaves behind.
TEST_F(ZazuDadLifecycle, SwitchOverClaimsTheLinkAndClosesTheGates) {
    EXPECT_TRUE(link->hasDelegate());
    EXPECT_EQ(link->clientCode, 7);
    EXPECT_EQ(link->cmdSetDict.size(), 99u);
    EXPECT_TRUE(link->detectDeviceChange);
    EXPECT_EQ(host->lastState(), 1);
    EXPECT_EQ(engine->cmdTempData().unifiedDeviceInfoDict["firmwareVersion"].stringValue(), "0");
    // The version starts as "0", which is below 3.34, so the gate stays closed until a firmware
    // reply raises it.
    EXPECT_FALSE(engine->isZazuDad0FirmwareSupportMoreParameter("3.34", "amount type"));
    EXPECT_EQ(host->mode, 1) << "the engine leaves the communication mode to its host";

    // An empty delegate also makes the engine let go of the link.
    engine->setDelegate({});
    EXPECT_FALSE(link->hasDelegate());
}

TEST_F(ZazuDadLifecycle, LinkEvents) {
    struct Case {
        int event;
        bool resets;
        Calls reports;
        int modeAfter;
    };
    // Events 9, 11 and 42 leave the command in flight; the others reset it. Events 1 and 2 also
    // set the mode to 0. Four of the resets come with an error report and event 5 with
    // "interrupted".
    const Case kCases[] = {
        {0, true, {}, 1},
        {1, true, {}, 0},
        {2, true, {}, 0},
        {3, true, {}, 1},
        {5, true, {"interrupted"}, 1},
        {7, true, {}, 1},
        {8, true, {}, 1},
        {9, false, {}, 1},
        {10, true, {"error 57 GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4"}, 1},
        {11, false, {}, 1},
        {12, true, {"error 55 GlobalEmvEnum_ErrorType_CommError: CRC"}, 1},
        {13, true, {"error 55 GlobalEmvEnum_ErrorType_CommError: Command format error 1."}, 1},
        {14, true, {"error 55 GlobalEmvEnum_ErrorType_CommError: Command format error 2."}, 1},
        {42, false, {}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.event);
        // Events 1 and 2 leave the mode at 0, so it is set back before the next case.
        host->mode = 1;
        // The amount is planted beside the command so that a reset of the command can be told from
        // a wider clearing.
        engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.presetAmountCmdData = {0x01}; });
        send("kCmdSet_GetDeviceInfo_0x08");
        engine->onEvent(c.event);
        EXPECT_EQ(calls(), c.reports);
        const auto t = engine->cmdTempData();
        EXPECT_EQ(t.currCmdName.empty(), c.resets);
        EXPECT_EQ(t.presetAmountCmdData, fnd::Bytes{0x01}) << "a plain reset keeps the amount";
        EXPECT_EQ(host->mode, c.modeAfter);
        // The cases that do not reset would otherwise hand their pending command to the next one.
        engine->ResetTimerAndResetTempData();
        link->takeSent();
    }
}

// In mode 1 plugging and unplugging both clear the preset amount along with the command, which
// goes further than the reset in LinkEvents. In modes 2 and 3 both values survive, while the plug
// report is still made.
TEST_F(ZazuDadLifecycle, PlugChangesClearTheCommandOnlyOnAudio) {
    struct Case {
        int mode;
        bool unplug;
        bool clears;
    };
    const Case kCases[] = {{1, false, true}, {1, true, true}, {2, true, false}, {3, false, false}};
    for (const auto& c : kCases) {
        host->mode = c.mode;
        engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.presetAmountCmdData = {0x01}; });
        send("kCmdSet_GetDeviceInfo_0x08");
        if (c.unplug) engine->onDeviceUnplugged();
        else engine->onDevicePlugged();
        EXPECT_EQ(calls(), Calls{c.unplug ? "unplugged" : "plugged"});
        const auto t = engine->cmdTempData();
        EXPECT_EQ(t.currCmdName.empty(), c.clears);
        EXPECT_EQ(t.presetAmountCmdData.empty(), c.clears);
        engine->ResetTimerAndResetTempData();
        link->takeSent();
    }
}

// The three link flags differ so that reading the wrong one shows: mode 1 follows devicePresent,
// mode 2 btv2Connected and mode 3 btv4Connected. Mode 0 answers false although devicePresent is
// set.
TEST_F(ZazuDadLifecycle, DevicePresenceAsksTheLinkOfTheMode) {
    link->devicePresent = true;
    link->btv2Connected = false;
    link->btv4Connected = true;
    const std::pair<int, bool> kCases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& [mode, present] : kCases) {
        host->mode = mode;
        EXPECT_EQ(engine->isDevicePresent(), present) << mode;
    }
}

// The second release must leave the stop count at 1. The release is not final: getDeviceInfo takes
// the delegate place back and clears the released flag.
TEST_F(ZazuDadLifecycle, ReleaseRunsOnceAndTheNextSendClaimsTheLinkAgain) {
    engine->releaseAudioResource();
    engine->releaseAudioResource();
    EXPECT_EQ(link->stops, 1);
    EXPECT_TRUE(link->released);
    EXPECT_FALSE(link->hasDelegate());
    engine->getDeviceInfo();
    EXPECT_TRUE(link->hasDelegate());
    EXPECT_FALSE(engine->cmdTempData().isReleasedAudioResource);
}

TEST_F(ZazuDadLifecycle, InvalidModeErrors) {
    engine->triggerInvalidModeError_Unknown();
    engine->triggerInvalidModeError_Audio();
    engine->triggerInvalidModeError_BTv2();
    engine->triggerInvalidModeError_BTv4();
    EXPECT_EQ(calls(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommLinkUninitialized",
                              "error 63 GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode",
                              "error 64 GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode",
                              "error 65 GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode"}));
}

}  // namespace
}  // namespace zenta::testing
