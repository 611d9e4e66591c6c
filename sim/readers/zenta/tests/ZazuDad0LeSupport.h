#pragma once
// The EMV device core linked over the simulated LE radio to a ZazuDad reader with older firmware, for the
// end-to-end tests: the core's callbacks as lines, and the scan, connection and hand-over to the legacy core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace sim::zenta {

// Each callback record as "name: int yes|no enum text", the parts it has.
class CallbackNames : public ::zenta::EmvDeviceControllerDelegate {
public:
    void onEmvDeviceGenericCallback(const fnd::Dictionary& r) override {
        std::string line = r[::zenta::kKey_Wrapper_CallbackName].stringValue();
        if (const auto* v = r.find(::zenta::kKey_Wrapper_IntValue1)) line += " " + v->stringValue();
        if (const auto* v = r.find(::zenta::kKey_Wrapper_BoolStatus1)) line += v->boolValue() ? " YES" : " NO";
        if (const auto* v = r.find(::zenta::kKey_Wrapper_EnumValue1)) line += " " + v->stringValue();
        if (const auto* v = r.find(::zenta::kKey_Wrapper_StringData1)) line += " " + v->stringValue();
        lines.push_back(line);
    }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// The one reader on the radio found, connected, and its link handed to the older firmware's core.
inline void linkToZazuDad0(::zenta::GA_GenericAudioController& ga) {
    using namespace std::chrono_literals;
    auto& world = ::fnd::testing::world();
    ga.scanBTv4Devices({}, 0, -127);
    auto central = ::zenta::GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world.runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    ga.stopScanBTv4();
    ga.connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world.runUntil([&] { return ga.isConnectedBTv4Device(); }, 1s));
    auto data = ::zenta::EmvDeviceController::cmdTempData();
    ASSERT_TRUE(world.runUntil([&] { return data->currApiCore() == "ZazuDad0"; }, 5s));
}

}  // namespace sim::zenta
