// The engine against the simulated ZENTA reader over LE in virtual time: a stuffed C05 command of client code 7
// goes out in writes, the reader answers a stuffed reply in 20-byte notifications, and the engine hands the
// reassembled reply to the delegate on "cmdValidateThread".
#include "sim/readers/zenta/ZentaBleReader.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "sim/ble/SimBleRadio.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;

class Delegate : public ::zenta::GA_GenericAudioControllerDelegate,
                 public ::zenta::GA_Delegate::OnDataReceivedResendByte {
public:
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t resendByte) override {
        std::lock_guard guard(lock);
        received.push_back({cmdID, data, resendByte, fnd::Thread::current().name()});
    }
    struct Received {
        uint8_t cmdID;
        fnd::Bytes data;
        uint8_t resendByte;
        std::string thread;
    };
    std::mutex lock;
    std::vector<Received> received;
};

TEST(ZentaBleLink, StuffedCommandAndReplyRoundTrip) {
    auto radio = SimBleRadio::install();
    auto brain = std::make_shared<ZentaScriptedBrain>();
    fnd::Bytes replyData(60);
    for (size_t i = 0; i < replyData.size(); ++i) replyData[i] = uint8_t(0xA0 + i);  // AA, BB and CC inside
    brain->push({.frame = replyFrameC05(0x30, 0x02, replyData)});
    auto reader = ZentaBleReader::create(ZentaFamily::ChipSwipe, brain, "5E0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    reader->setMtu(23);
    radio->add(reader);

    auto engine = ::zenta::GA_GenericAudioController::sharedController();
    auto delegate = std::make_shared<Delegate>();
    engine->setDelegate(delegate);
    engine->setClientCode(7);
    world().runUntilIdle();
    engine->scanBTv4Devices({}, 0, -127);
    auto central = ::zenta::GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    engine->stopScanBTv4();
    engine->connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);

    const fnd::Bytes command{0x01, 0xAA, 0xBB, 0xCC};
    engine->sendBTv4Data(0x30, false, command);
    world().advance(2s);
    const auto heard = brain->heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].cmdID, 0x30);
    EXPECT_EQ(heard[0].data, command);
    EXPECT_TRUE(heard[0].crcOk);
    std::lock_guard guard(delegate->lock);
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0].cmdID, 0x30);
    EXPECT_EQ(delegate->received[0].data, replyData);
    EXPECT_EQ(delegate->received[0].resendByte, 0x02);
    EXPECT_EQ(delegate->received[0].thread, "cmdValidateThread");
    engine->stopGA_GenericAudioController();
}

// The stuffed start-up reply of client code 13 reaches the engine split over 20-byte notifications and is
// validated once, whole.
TEST(ZentaBleLink, SplitStartUpReplyIsValidatedWhole) {
    auto radio = SimBleRadio::install();
    auto brain = std::make_shared<ZentaScriptedBrain>();
    fnd::Bytes replyData(60);
    for (size_t i = 0; i < replyData.size(); ++i) replyData[i] = uint8_t(0xA0 + i);
    const fnd::Bytes reply = replyFrameC05(0x51, 0x00, replyData);
    brain->push({.frame = reply});
    auto reader = ZentaBleReader::create(ZentaFamily::EmvDevice, brain, "7A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    reader->setMtu(23);
    radio->add(reader);

    auto engine = ::zenta::GA_GenericAudioController::sharedController();
    engine->setClientCode(13);
    world().runUntilIdle();
    engine->scanBTv4Devices({}, 0, -127);
    auto central = ::zenta::GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    engine->stopScanBTv4();
    engine->connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);

    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "50"}, {"apiCommandData", fnd::Bytes{0x01, 0x02}}});
    world().advance(2s);
    ASSERT_EQ(brain->heard().size(), 1u);
    EXPECT_EQ(brain->heard()[0].cmdID, 0x50);
    EXPECT_EQ(engine->receivedAudioData(), ::zenta::GA_GenericAudioController::addByteStuffing(reply));
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
    engine->stopGA_GenericAudioController();
}

}  // namespace
}  // namespace sim::zenta
