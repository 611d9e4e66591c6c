// The wrappers over the whole stack: wrapper, core, link engine, simulated jack and the simulated EMV
// reader's TLV brain, in virtual time; every application call arrives on the main thread, in order.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace zenta::testing {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::tlvItems;
using sim::zenta::ZentaTlvBrain;
using Msg = ZentaTlvBrain::Message;

class WrapperEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(std::make_shared<EmvDevice_GAEngine>());
        chip = ChipSwipeController::sharedController();
        chip->setDelegate(app);
    }
    void TearDown() override {
        GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
    }
    void plug() {
        reader = sim::zenta::ZentaAudioReader::create({sim::zenta::ZentaFamily::EmvDevice, 11025}, brain);
        sim::ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.seed = 11;
        jack->plug(reader, channel, true);
        ASSERT_TRUE(chip->startAudio());
    }
    // Runs until the application has received this call; the calls on the way are kept.
    bool received(const std::string& line, fnd::Duration limit = 60s) {
        return world().runUntil(
            [&] {
                for (const auto& l : app->takeLines()) {
                    seen.push_back(l);
                    if (l == line) return true;
                }
                return false;
            },
            limit);
    }

    std::shared_ptr<ZentaTlvBrain> brain = std::make_shared<ZentaTlvBrain>();
    std::shared_ptr<RecordingChipSwipeDelegate> app = std::make_shared<RecordingChipSwipeDelegate>();
    std::shared_ptr<ChipSwipeController> chip;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
    std::vector<std::string> seen;
};

TEST_F(WrapperEndToEndTest, ChipSwipeCardCheckReachesTheApplicationInOrder) {
    NEEDS_VIRTUAL_TIME();
    auto data = EmvDeviceController::cmdTempData();
    data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0100FFFF");
    data->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, 256);
    plug();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    chip->checkCard({{"checkCardMode", 7}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"onWaitingForCard()", "onWaitingForCard(3)", "onReturnCheckCardResult(1, {})"}));
    EXPECT_EQ(app->offMainCalls, 0);
    EXPECT_TRUE(brain->ackErrors().empty());
}

}  // namespace
}  // namespace zenta::testing
