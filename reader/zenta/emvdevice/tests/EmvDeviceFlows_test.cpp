// The command road end to end with the real link engine: over the simulated jack to the simulated ZENTA
// reader (the init command while the reader is unknown, then channel frames, whole or in blocks) and over
// the simulated LE radio (writes with and without response).
#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "sim/audio/Jack.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaBleReader.h"

namespace zenta::testing {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::ZentaCommand;
using sim::zenta::ZentaFamily;

// The application's engine, noting the thread and output frequency of every send.
class SpyEngine : public EmvDevice_GAEngine {
public:
    // One send as seen at the moment of the call: which engine method was used, on which thread,
    // and the output frequency last set before it.
    struct Send {
        std::string what;
        std::string thread;
        int frequency;
    };
    // The frequency arrives in a call of its own, so it is kept here for note to attach to later
    // sends. The base call still has to follow, or the real output would stay at its old rate.
    void setOutputFrequency(int hz) override {
        frequency_ = hz;
        EmvDevice_GAEngine::setOutputFrequency(hz);
    }
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) override {
        // The entry is made before the real engine runs, so a send is already listed when the
        // simulated reader hears its signal.
        note("start-up");
        EmvDevice_GAEngine::GenerateCommand(cmdID, isResend, data);
    }
    void GenerateAudioCommand(const fnd::Dictionary& c) override {
        note("channel");
        EmvDevice_GAEngine::GenerateAudioCommand(c);
    }
    // Returns a copy taken under the lock, because sends are noted on the core's send thread while
    // the test reads them from its own.
    std::vector<Send> sends() {
        std::lock_guard g(lock_);
        return sends_;
    }

private:
    // Must be called directly from the overridden methods, since it records the name of the thread
    // it runs on.
    void note(std::string what) {
        std::lock_guard g(lock_);
        sends_.push_back({std::move(what), currentThreadName(), frequency_});
    }
    std::mutex lock_;
    std::vector<Send> sends_;
    int frequency_ = 0;
};

class EmvDeviceFlowsTest : public ::testing::Test {
public:
    void SetUp() override {
        radio = sim::SimBleRadio::install();  // before the engine makes its central
        EmvDeviceController::registerClass();
        // The spy takes the engine's place before the controller is fetched and used, so no send
        // can pass it unrecorded.
        EmvDevice_EngineApi::install(spy);
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
    }
    void TearDown() override {
        // The engine stops while the jack is still plugged; only then is the reader removed.
        GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
    }
    // Plugs in a new reader that listens at the given command rate. It unplugs first because a
    // test may call it twice, and the new reader starts with an empty list, so counts passed to
    // heard begin again at 1. The fixed seed keeps the channel noise the same from run to run.
    void plug(double commandRate) {
        jack->unplug();
        reader = sim::zenta::ZentaAudioReader::create({ZentaFamily::EmvDevice, commandRate});
        sim::ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.seed = 5;
        jack->plug(reader, channel, true);
    }
    // Runs the world until at least n commands were heard, or returns false after 3 s. More than n
    // also passes, so tests that need an exact number check the size afterwards.
    bool heard(size_t n) {
        return world().runUntil([&] { return reader->brain().heard().size() >= n; }, 3s);
    }
    std::shared_ptr<EmvDevice_CmdTempData> data() { return EmvDeviceController::cmdTempData(); }

    std::shared_ptr<sim::SimBleRadio> radio;
    std::shared_ptr<SpyEngine> spy = std::make_shared<SpyEngine>();
    std::shared_ptr<RecordingCoreDelegate> delegate = std::make_shared<RecordingCoreDelegate>();
    std::shared_ptr<EmvDeviceController> core;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
};

TEST_F(EmvDeviceFlowsTest, UnknownReaderGetsTheInitCommandThenTheParkedCommandInChannelFrames) {
    NEEDS_VIRTUAL_TIME();
    plug(3000);
    ASSERT_TRUE(core->startAudio());
    const fnd::Bytes image = filled(20);
    core->sendOTACommand({{"otaData_EmvDevice", image}});
    ASSERT_TRUE(heard(1));
    // Leaves time for a second command to show up, so that the size check below can prove there
    // was just one.
    world().advance(500ms);
    auto commands = reader->brain().heard();
    ASSERT_EQ(commands.size(), 1u) << "only the init command goes out";
    EXPECT_EQ(commands[0].format, ZentaCommand::Format::C05);
    EXPECT_EQ(commands[0].cmdID, 0x50);
    EXPECT_EQ(commands[0].data, (fnd::Bytes{0x10, 0x03, 0xE8}));
    EXPECT_TRUE(commands[0].crcOk);
    auto sends = spy->sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].thread, "sendAndDecodeThread");
    EXPECT_EQ(sends[0].frequency, 3000);
    // The firmware command has not been sent; its name is stored under this key until the reader
    // is known, and the controller stays idle meanwhile.
    EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue(), "HostCmd_OTA_GenericCmd_0x8300");
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    world().runUntilIdle();
    EXPECT_TRUE(delegate->takeLines().empty()) << "parking reports nothing";

    // The reader is identified with a block size of 16: the parked command (26 bytes of channel data) goes
    // in two blocks at 11025 Hz.
    plug(11025);
    // A product ID makes the reader known, so the parked command can go out in channel frames
    // instead of being held back again.
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, 16);
    core->continuePreviousCommandAfterInit("test");
    ASSERT_TRUE(heard(1));
    // Block 1 is requested by hand once block 0 has been heard, so the test does not depend on the
    // reader acknowledging block 0.
    core->genericSendBlockCommand(1);
    ASSERT_TRUE(heard(2));
    world().advance(500ms);
    commands = reader->brain().heard();
    ASSERT_EQ(commands.size(), 2u);
    const fnd::Bytes all = data()->allBlockData();
    ASSERT_EQ(all.size(), 26u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].format, ZentaCommand::Format::C11);
        EXPECT_TRUE(commands[i].crcOk);
        // The high half of the byte is the highest block index and the low half this block's
        // index, which gives 0x10 and then 0x11.
        EXPECT_EQ(commands[i].channelBlock, uint8_t(0x10 | i)) << "highest block 1, this block i";
        // With 26 bytes and a block size of 16, block 0 carries bytes 0 to 15 and block 1 the
        // remaining 10.
        EXPECT_EQ(commands[i].data, fnd::Bytes(all.begin() + long(i * 16), i == 0 ? all.begin() + 16 : all.end()));
    }
    EXPECT_EQ(fnd::toHex(fnd::Bytes(all.begin(), all.begin() + 5)), "8300000014") << "id, status, length of 20";
    sends = spy->sends();
    // The spy was not replaced with the reader, so entry 0 is still the init command and the two
    // channel sends are entries 1 and 2.
    ASSERT_EQ(sends.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(sends[i].what, "channel");
        EXPECT_EQ(sends[i].thread, "sendAndDecodeThread");
        EXPECT_EQ(sends[i].frequency, 11025);
    }
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_WaitingForResponse);
}

TEST_F(EmvDeviceFlowsTest, OverBluetoothLEStartEmvIsWrittenWithResponseAndPrintDataWithout) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<sim::zenta::ZentaScriptedBrain>();
    auto peripheral = sim::zenta::ZentaBleReader::create(ZentaFamily::EmvDevice, brain, "7A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    // The peripheral has to be on the radio before the scan starts to be found within the 1 s
    // limit below.
    radio->add(peripheral);
    auto engine = GA_GenericAudioController::sharedController();
    world().runUntilIdle();
    engine->scanBTv4Devices({}, 0, -127);
    auto central = GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    engine->stopScanBTv4();
    engine->connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
    // This scripted reader leaves the start-up command of the connection unanswered.
    world().runUntilIdle();
    // Clears the timer and the command record left by that start-up command, so that no late
    // resend of it can mix with the writes counted below.
    core->ResetTimerAndResetTempData();
    core->resetAllCommandDataDict();

    // Marks the reader as known; otherwise the commands below would be parked behind an init
    // command.
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    core->commModeController()->setCommMode(CommunicationMode_BTv4);
    struct Case {
        std::string cmd;
        dev::BleWriteType type;
    };
    for (const Case& c : {Case{"HostCmd_StartEmv_0x8200", dev::BleWriteType::WithResponse},
                          Case{"HostCmd_SendPrintData_0x8116", dev::BleWriteType::WithoutResponse}}) {
        SCOPED_TRACE(c.cmd);
        // Earlier writes are dropped so that each pass judges its own command's writes alone.
        peripheral->clearWrites();
        // Set back to idle so that the check on the next line does not depend on how the previous
        // pass ended.
        core->updateControllerState(EmvDeviceControllerState_Idle);
        ASSERT_TRUE(core->isAllowToSendCommand(c.cmd, "test", {}));
        core->resetAllCommandDataDict();
        data()->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(c.cmd).value_or(""));
        data()->setAllCommandData("apiCommandName", c.cmd);
        data()->setAllCommandData("apiCommandData", filled(8));
        // Sends whatever the command record holds, so the ID, name and data must all be filled in
        // first.
        core->handleSendHugeData();
        world().advance(1s);
        const auto writes = peripheral->writes();
        // Without this, the loop over the writes would pass when nothing was written at all.
        ASSERT_FALSE(writes.empty());
        for (const auto& w : writes) EXPECT_EQ(w.type, c.type);
    }
    engine->disconnectBTv4();
    // Gives the disconnect time to run through before the fixture is torn down.
    world().advance(100ms);
}

}  // namespace
}  // namespace zenta::testing
