// The communication-mode checks and their reports.
#include <gtest/gtest.h>

#include <functional>

#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"
#include "reader/zenta/emvdevice/EmvDevice_CommModeController.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {
namespace {

// Keeps the reports as "number message" in order. The vector is public so that the loop below can
// empty it between rows.
class RecordingModeDelegate : public EmvDevice_CommModeControllerDelegate {
public:
    void onCommModeControllerReturnError(int errorType, const std::string& message) override {
        reports.push_back(std::to_string(errorType) + " " + message);
    }
    std::vector<std::string> reports;
};

TEST(EmvDevice_CommModeController, ChecksPerModeAndBluetoothActivity) {
    auto engine = std::make_shared<FakeEngine>();
    EmvDevice_EngineApi::install(engine);
    auto mode = EmvDevice_CommModeController::sharedController();
    auto bt = EmvDevice_BluetoothController::sharedController();
    auto delegate = std::make_shared<RecordingModeDelegate>();
    mode->setDelegate(delegate);

    enum Check { Send, Audio, BTv2, BTv4 };
    // One row: the mode to set, an optional extra condition, the check to call, and the expected
    // answer with its report. An empty report means that nothing may be reported.
    struct Case {
        const char* name;
        int mode;
        std::function<void()> activity;
        Check check;
        bool allowed;
        std::string report;
    };
    const std::string k54 = "54 EmvDeviceErrorType_CommLinkUninitialized";
    const std::string k63 = "63 EmvDeviceErrorType_InvalidFunctionInAudioMode";
    const std::string k64 = "64 EmvDeviceErrorType_InvalidFunctionInBTv2Mode";
    const std::string k65 = "65 EmvDeviceErrorType_InvalidFunctionInBTv4Mode";
    // Modes 0 to 3 are unknown, audio, BTv2 and BTv4; 7 has no name and still may send. Several
    // rows show that activity counts as well as the mode: in BTv2 mode a BTv4 attempt still
    // refuses BTv2 with 65, and with mode 7 it can only be the BTv2 link that causes 64.
    const Case cases[] = {
        {"send, unknown", 0, {}, Send, false, k54},
        {"send, audio", 1, {}, Send, true, ""},
        {"send, audio without microphone", 1, [&] { engine->micAllowed = false; }, Send, false,
         "70 ErrorType_AudioRecordingPermissionDenied"},
        {"send, BTv2", 2, {}, Send, true, ""},
        {"send, BTv4", 3, {}, Send, true, ""},
        {"send, value 7", 7, {}, Send, true, ""},
        {"audio, idle", 1, {}, Audio, true, ""},
        {"audio, BTv2 scan", 0, [&] { bt->setIsMonitoringBTv2(true); }, Audio, false, k64},
        {"audio, BTv4 link", 0, [&] { engine->btv4Connected = true; }, Audio, false, k65},
        {"BTv2 in audio mode", 1, {}, BTv2, false, k63},
        {"BTv2 in BTv4 mode", 3, {}, BTv2, false, k65},
        {"BTv2 in BTv2 mode while a BTv4 connection is attempted", 2,
         [&] { bt->updateIsConnectingBTv4Device(true, "test"); }, BTv2, false, k65},
        {"BTv2 in BTv2 mode", 2, {}, BTv2, true, ""},
        {"BTv4 in audio mode", 1, {}, BTv4, false, k63},
        {"BTv4 in BTv2 mode", 2, {}, BTv4, false, k64},
        {"BTv4 with a BTv2 link, mode 7", 7, [&] { engine->btv2Connected = true; }, BTv4, false, k64},
        {"BTv4 unknown", 0, {}, BTv4, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine and both controllers are shared by all rows, so each row first undoes what
        // earlier ones set. Without this, the denied microphone of the third row would also refuse
        // later audio sends.
        engine->micAllowed = true;
        engine->btv2Connected = engine->btv4Connected = false;
        bt->setIsMonitoringBTv2(false);
        bt->updateIsConnectingBTv4Device(false, "test");
        delegate->reports.clear();
        mode->setCommMode(c.mode);
        // Runs after the reset and the mode change, so neither can overwrite the condition it
        // sets. Most rows leave the function empty, and calling an empty std::function would
        // throw.
        if (c.activity) c.activity();
        bool allowed = false;
        switch (c.check) {
            case Send: allowed = mode->isPassCommModeChecking_isAllowToSendCommand(); break;
            case Audio: allowed = mode->isValidMode_Audio(); break;
            case BTv2: allowed = mode->isValidMode_BTv2(); break;
            case BTv4: allowed = mode->isValidMode_BTv4("test"); break;
        }
        EXPECT_EQ(allowed, c.allowed);
        // Compares the complete list, so an allowed check that reports something fails, as does a
        // refusal that reports twice.
        EXPECT_EQ(delegate->reports, c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    }

    EXPECT_EQ(EmvDevice_CommModeController::getCommModeString(3), "CommunicationMode_BTv4");
    // A number without a name gives an empty string, not an error.
    EXPECT_EQ(EmvDevice_CommModeController::getCommModeString(4), "");
    // Mode 0 again refuses to send, this time with nobody to tell: the return value must not
    // depend on a delegate being set.
    mode->setDelegate({});
    mode->setCommMode(0);
    EXPECT_FALSE(mode->isPassCommModeChecking_isAllowToSendCommand()) << "without a delegate it refuses silently";
}

TEST(EmvDevice_CommModeController, TheCoreTurnsARefusalIntoAnErrorReport) {
    EmvDeviceController::registerClass();
    auto engine = std::make_shared<FakeEngine>();
    // The engine is installed before the core is fetched, so the core finds this fake from its
    // first call on.
    EmvDevice_EngineApi::install(engine);
    auto core = EmvDeviceController::sharedController();
    auto delegate = std::make_shared<RecordingCoreDelegate>();
    core->setDelegate(delegate);
    auto ota = fnd::make<RecordingOtaController>();
    core->setOTAController(ota);
    EXPECT_FALSE(core->isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", {}));
    // In the same unknown mode the audio check passes and adds no report, which is why one line is
    // expected below.
    EXPECT_TRUE(core->commModeController()->isValidMode_Audio());
    // The core's report is delivered through queued work, so the queue has to run before the lines
    // are read.
    fnd::testing::world().runUntilIdle();
    EXPECT_EQ(delegate->takeLines(), (std::vector<std::string>{"PS_onError: 54 EmvDeviceErrorType_CommLinkUninitialized"}));
    EXPECT_EQ(ota->stops, 1) << "a link that is not up stops a firmware update";
}

}  // namespace
}  // namespace zenta::testing
