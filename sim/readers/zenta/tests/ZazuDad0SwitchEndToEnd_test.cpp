// The EMV device core meets a ZazuDad reader with older firmware over LE, in virtual time: identification
// in the old format hands the link to the real ZazuDad0 core; the reader's receipt request, the print
// result and the end of printing reach the core's client as records, and a 1000-byte job reaches the
// reader whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"
#include "sim/readers/zenta/tests/ZazuDad0LeSupport.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

TEST(ZazuDad0SwitchEndToEnd, OldFirmwareOverLeSwitchesToTheZazuDad0CoreAndPrints) {
    NEEDS_VIRTUAL_TIME();
    auto radio = SimBleRadio::install();
    auto brain = std::make_shared<ZentaZazuDadBrain>();
    // The old firmware answers the init with its firmware reply, version 3.58.
    brain->answer(0x50, {.ackStatus = std::nullopt, .replies = {{0x51, {0, 0, 0, 0, 0, 0, 0x03, 0x3A}}}});
    auto reader = ZentaBleReader::create(ZentaFamily::ChipSwipe, brain, "5D0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    reader->setMtu(23);
    radio->add(reader);

    ::zenta::EmvDeviceController::registerClass();
    ::zenta::EmvDevice_EngineApi::install(std::make_shared<::zenta::EmvDevice_GAEngine>());
    auto core = ::zenta::EmvDeviceController::sharedController();
    core->installLegacyCores();
    auto records = std::make_shared<CallbackNames>();
    core->setDelegate(records);
    auto ga = ::zenta::GA_GenericAudioController::sharedController();
    world().runUntilIdle();
    // The connection's start-up: notice, init, and the old firmware's answer hands the link over.
    ASSERT_NO_FATAL_FAILURE(linkToZazuDad0(*ga)) << ::testing::PrintToString(records->lines);
    world().advance(1s);
    EXPECT_EQ(ga->objClientCode(), ::zenta::GA_ClientCode_ZazuDad);
    EXPECT_EQ(core->getEmvDeviceControllerState(), ::zenta::EmvDeviceControllerState_Idle);
    EXPECT_EQ(brain->heardCount(0x50), 1u);
    records->lines.clear();

    // The reader asks for a receipt after the result of the online answer.
    brain->setReceiptRequest(fnd::Bytes{0x01, 0x00});
    core->sendOnlineProcessResult("8A023030");
    world().advance(5s);
    world().runUntilIdle();
    EXPECT_EQ(records->lines, (Lines{"PS_onRequestPrintData: 1 NO", "PS_onReturnTransactionResult: 72"}));
    records->lines.clear();

    fnd::Bytes job(1000);
    for (size_t i = 0; i < job.size(); ++i) job[i] = uint8_t(0x20 + i % 0x5F);
    core->sendPrintData(job);
    ASSERT_TRUE(world().runUntil(
        [&] { return !records->lines.empty() && records->lines.back().rfind("PS_onPrintDataEnd", 0) == 0; }, 30s))
        << ::testing::PrintToString(records->lines);
    EXPECT_EQ(records->lines, (Lines{"PS_onReturnPrintResult: 183", "PS_onPrintDataEnd:"}));
    fnd::Bytes printed;
    for (const auto& chunk : brain->printed()) printed.insert(printed.end(), chunk.begin() + 3, chunk.end());
    EXPECT_EQ(printed, job);
    EXPECT_GT(brain->printed().size(), 1u);
    ga->disconnectBTv4();
    world().advance(100ms);
}

}  // namespace
}  // namespace sim::zenta
