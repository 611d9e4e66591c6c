#pragma once
// The whole stack for a ChipSwipe reader with older firmware, in virtual time: the application's recording
// delegate, ChipSwipeController, the EMV device core with its older ChipSwipe core, the link engine, the
// simulated jack and the simulated reader with the older firmware's brain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/tests/ChipSwipe0Cores.h"
#include "sim/readers/zenta/tests/ChipSwipe0TestCards.h"

namespace sim::zenta::testing {

using ::fnd::testing::world;
using Lines = std::vector<std::string>;

class ChipSwipe0EndToEnd : public ::testing::Test {
public:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        ::zenta::EmvDeviceController::registerClass();
        ::zenta::EmvDevice_EngineApi::install(std::make_shared<::zenta::EmvDevice_GAEngine>());
        chip = ::zenta::ChipSwipeController::sharedController();
        chip->setDelegate(app);
        reader = ZentaAudioReader::create({ZentaFamily::ChipSwipe, 3000}, brain);
        ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.seed = 11;
        jack->plug(reader, channel, true);
        ASSERT_TRUE(chip->startAudio());
    }
    void TearDown() override {
        ::zenta::GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
        EXPECT_EQ(app->offMainCalls, 0);
    }

    // Runs until the application has received a call that begins with this text; every call on the way is
    // kept in `seen`.
    bool received(const std::string& start, fnd::Duration limit = std::chrono::seconds(60)) {
        return world().runUntil(
            [&] {
                for (const auto& l : app->takeLines()) {
                    seen.push_back(l);
                    if (l.rfind(start, 0) == 0) return true;
                }
                return false;
            },
            limit);
    }
    // Runs for this long and answers the calls the application received, in order.
    Lines callsWithin(fnd::Duration d) {
        world().advance(d);
        world().runUntilIdle();
        Lines out = std::move(seen);
        seen.clear();
        for (auto& l : app->takeLines()) out.push_back(std::move(l));
        return out;
    }
    Lines takeSeen() { return std::exchange(seen, {}); }
    // Host acknowledgements F1 [id, 00] the reader heard.
    size_t acksHeardFor(uint8_t id) const {
        size_t n = 0;
        for (const auto& c : brain->heard())
            if (c.cmdID == 0xF1 && c.data == fnd::Bytes{id, 0x00}) ++n;
        return n;
    }
    // The data of the last command of this id the reader heard.
    fnd::Bytes lastHeard(uint8_t id) const {
        fnd::Bytes data;
        for (const auto& c : brain->heard())
            if (c.cmdID == id) data = c.data;
        return data;
    }

    std::shared_ptr<ZentaChipSwipe0Brain> brain = std::make_shared<ZentaChipSwipe0Brain>();
    std::shared_ptr<::zenta::testing::RecordingChipSwipeDelegate> app =
        std::make_shared<::zenta::testing::RecordingChipSwipeDelegate>();
    std::shared_ptr<::zenta::ChipSwipeController> chip;
    std::shared_ptr<Jack> jack = Jack::create();
    std::shared_ptr<ZentaAudioReader> reader;
    Lines seen;
};

}  // namespace sim::zenta::testing
