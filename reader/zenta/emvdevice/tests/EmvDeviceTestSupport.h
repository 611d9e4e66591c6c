#pragma once
// Test support for the EMV device core: a delegate that records the callback records, and a fixture that
// installs it and the fake link engine in a fresh world.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/tests/EmvFakeEngine.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"

namespace zenta::testing {

// Keeps every callback record the core hands to its client.
class RecordingCoreDelegate : public EmvDeviceControllerDelegate {
public:
    void onEmvDeviceGenericCallback(const fnd::Dictionary& record) override {
        std::lock_guard g(lock_);
        records_.push_back(record);
    }
    std::vector<fnd::Dictionary> take() {
        std::lock_guard g(lock_);
        return std::exchange(records_, {});
    }
    // "PS_onError: 55 EmvDeviceErrorType_CommError: Err_URCID_1", "PS_onReturnDeviceHere: NO", ...
    std::vector<std::string> takeLines() {
        std::vector<std::string> lines;
        for (const auto& r : take()) {
            std::string line = r[kKey_Wrapper_CallbackName].stringValue();
            if (const auto* e = r.find(kKey_Wrapper_EnumValue1)) line += " " + e->stringValue();
            if (const auto* s = r.find(kKey_Wrapper_StringData1)) line += " " + s->stringValue();
            if (const auto* b = r.find(kKey_Wrapper_BoolStatus1)) line += b->boolValue() ? " YES" : " NO";
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::mutex lock_;
    std::vector<fnd::Dictionary> records_;
};

// A firmware-update controller that only counts what it is asked.
class RecordingOtaController : public fnd::Object, public EmvDevice_OTAControllerCapability {
public:
    void receiveOTAResponse(const fnd::Dictionary& response) override { responses.push_back(response); }
    void forceStop() override { ++stops; }
    std::vector<fnd::Dictionary> responses;
    int stops = 0;
};

class EmvCoreTest : public ::testing::Test {
public:
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(engine);
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<RecordingCoreDelegate> delegate = std::make_shared<RecordingCoreDelegate>();
    std::shared_ptr<EmvDeviceController> core;

    std::shared_ptr<EmvDevice_CmdTempData> data() { return EmvDeviceController::cmdTempData(); }
    void setMode(int mode) { EmvDeviceController::commModeController()->setCommMode(mode); }
    // A reader of the core's own protocol on the audio link, idle.
    void identifiedReaderOnAudio(int blockSize = 0, const std::string& productID = "0C000001") {
        data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, productID);
        if (blockSize > 0) data()->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, blockSize);
        setMode(CommunicationMode_Audio);
        core->updateControllerState(EmvDeviceControllerState_Idle);
    }
    // Fills the command record as a public command does.
    void prepare(const std::string& name, fnd::Bytes payload = {}) {
        core->resetAllCommandDataDict();
        data()->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(name).value_or(""));
        data()->setAllCommandData("apiCommandName", name);
        data()->setAllCommandData("apiCommandData", std::move(payload));
    }
    void settle() { fnd::testing::world().runUntilIdle(); }
};

inline fnd::Bytes filled(size_t n) {
    fnd::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i);
    return b;
}

}  // namespace zenta::testing
