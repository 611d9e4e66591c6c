// The ZazuDad engine over the real link engine, the simulated LE radio and a simulated ZazuDad reader, in
// virtual time: the switch-over, the firmware reply with its connected notices, an APDU answered in pieces,
// an online request in pieces, and a command the reader ignores.
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/zazudad/tests/ZazuDad0SimulatedReader.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
using sim::zenta::ZentaZazuDadBrain;

size_t acksHeardFor(const ZentaZazuDadBrain& brain, uint8_t id) {
    size_t n = 0;
    for (const auto& c : brain.heard())
        if (c.cmdID == 0xF1 && c.data == fnd::Bytes{id, 0x00}) ++n;
    return n;
}

TEST(ZazuDadEndToEnd, SwitchOverApduOnlineRequestAndSilence) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<ZentaZazuDadBrain>();
    // The EMV device core switches to the engine.
    SimulatedZazuDad simulated;
    ASSERT_TRUE(simulated.start(brain));
    auto& ga = simulated.ga;
    auto& delegate = simulated.delegate;
    auto& engine = simulated.engine;

    auto settle = [&](std::chrono::nanoseconds d) {
        world().advance(d);
        return delegate->take();
    };

    // The firmware reply opens the gates and brings both LE notices, in order.
    brain->answer(0x50, {.ackStatus = std::nullopt, .replies = {{0x51, {0, 0, 0, 0, 0, 0, 0x03, 0x3A}}}});
    ASSERT_TRUE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_CheckFirmwareVersion_0x50"));
    engine->sendCommandUsingTempData("kCmdSet_CheckFirmwareVersion_0x50", {});
    EXPECT_EQ(settle(2s), (Calls{"BTv4Connected", "BTv4Connected: peripheral"}));
    EXPECT_TRUE(engine->isZazuDad0FirmwareSupportMoreParameter("3.58", "amountTlvData"));
    EXPECT_EQ(acksHeardFor(*brain, 0x51), 1u);

    // An APDU: acknowledged, its answer in two pieces, one result.
    fnd::Bytes response{0x00, 0x04, 0x6F, 0x00, 0x90, 0x00};
    response.push_back(GA_getSpecialCheckByte(response));
    brain->answer(0x78, {.ackStatus = 0x00, .replies = ZentaZazuDadBrain::pieces(0x79, response, 2)});
    engine->sendApdu("00A4040000", 5);
    EXPECT_EQ(settle(2s), Calls{"apdu YES '6F009000' 4"});
    ASSERT_EQ(brain->heardCount(0x78), 1u);
    EXPECT_EQ(brain->heard()[brain->heard().size() - 3].data, (fnd::Bytes{0x00, 0x05, 0x00, 0xA4, 0x04, 0x00, 0x00}));
    EXPECT_EQ(acksHeardFor(*brain, 0x79), 2u);

    // An online request in three pieces, the last sent twice: each acknowledged, reported once.
    const fnd::Bytes tlv{0x9F, 0x02, 0x06, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x5F, 0x2A, 0x02, 0x01, 0x56};
    brain->answer(0x86, {.ackStatus = 0x00, .replies = ZentaZazuDadBrain::pieces(0x0F, tlv, 3), .repeatLast = true});
    ASSERT_TRUE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_StartEMV_0x86"));
    engine->sendCommandUsingTempData("kCmdSet_StartEMV_0x86", {0x10});
    EXPECT_EQ(settle(3s), Calls{"onlineProcess " + fnd::toHex(tlv)});
    EXPECT_EQ(acksHeardFor(*brain, 0x0F), 4u);

    // A command the reader ignores is resent on the air until the time-out.
    const size_t before = brain->heardCount(0x08);
    engine->getDeviceInfo();
    EXPECT_EQ(settle(20s), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
    EXPECT_EQ(brain->heardCount(0x08) - before, 9u);
    for (const auto& r : brain->heard()) {
        if (r.cmdID == 0x08) {
            EXPECT_TRUE(r.crcOk);
        }
    }

    // Power-off: the reader switches off after its acknowledgement; the engine's second power-off goes
    // unanswered and ends in a disconnect.
    brain->answer(0x34, {.ackStatus = 0x00, .replies = {}});
    engine->BTv4PowerOff();
    EXPECT_TRUE(settle(20s).empty());
    EXPECT_TRUE(brain->isPoweredOff());
    EXPECT_FALSE(ga->isConnectedBTv4Device());

    std::lock_guard g(delegate->lock);
    for (const auto& thread : delegate->threads) EXPECT_EQ(thread, fnd::Thread::main().name());
    engine->setDelegate({});
    ga->stopGA_GenericAudioController();
}

}  // namespace
}  // namespace zenta::testing
