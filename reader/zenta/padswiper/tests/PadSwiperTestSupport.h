/*
 * Turns the controller's callbacks into lines of text that a test can compare as a list, and
 * supplies the byte strings to feed it. The fixture connects the recording delegate, the simulated
 * reader and the controller in SetUp. A test then causes something, lets virtual time pass and
 * asks calls(), which drains the main queue before it empties the delegate's list. The controllers
 * are shared objects that outlive a test, so TearDown has to stop them.
 */
#pragma once
// A recording delegate of the swipe reader controller and a fixture with the simulated reader on the
// simulated jack, in virtual time.
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/padswiper/PadSwiperController.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"

namespace zenta::testing {

// 32 hex digits, 16 bytes once decoded. SetUp gives the text to the settings and the bytes to the
// simulated reader, since both sides have to hold the same key.
inline constexpr char kTestTransportKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// n bytes counting up from `first`.
inline fnd::Bytes seq(size_t n, int first) {
    fnd::Bytes b;
    // The cast keeps the low 8 bits, so counting wraps: seq(3, 0xFF) is FF 00 01.
    for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(first + int(i)));
    return b;
}
inline fnd::Bytes cat(std::initializer_list<fnd::Bytes> parts) {
    fnd::Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
inline std::string lowerHex(const fnd::Bytes& b) {
    std::string s = fnd::toHex(b);
    // The cast to unsigned char is required because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every call as one line ("error -7 ERROR_WORKING_KEYS_RECEIVE_FAILED"); dictionaries are kept aside.
class RecordingSwiperDelegate : public PadSwiperControllerDelegate {
public:
    void onGetFirmwareVersionCompleted(const std::string& v) override { record("firmware " + v); }
    void onGetKsnCompleted(const std::string& v) override { record("ksn " + v); }
    void onGetBatteryVoltageCompleted(const std::string& v) override { record("battery " + v); }
    void onWaitingForDevice() override { record("waitingForDevice"); }
    void onWaitingForCardSwipe() override { record("waitingForCardSwipe"); }
    void onCardSwipeDetected() override { record("cardSwipeDetected"); }
    void onDecodingStart() override { record("decodingStart"); }
    void onInterrupted() override { record("interrupted"); }
    void onIllegalStateError() override { record("illegalState"); }
    void onTimeout() override { record("timeout"); }
    void onDecodeError(int code) override { record("decodeError " + std::to_string(code)); }
    void onDecodeCompleted(const fnd::Dictionary& d) override {
        // The line carries the name alone. Contents are checked through takeDictionaries(), in a
        // list shared with the encryption and batch APDU results and kept in order of arrival.
        record("decodeCompleted");
        dictionaries.push_back(d);
    }
    void onError(int code, const std::string& message) override { record(fnd::format("error %d %@", {code, message})); }
    void onNoDeviceDetected() override { record("noDevice"); }
    void onWaitingForPinEntry() override { record("waitingForPinEntry"); }
    void onPinEntryDetected(int event) override { record("pinEntry " + std::to_string(event)); }
    void onEPBDetected() override { record("epbDetected"); }
    void onSetMasterKeyCompleted(bool ok) override { record(ok ? "setMasterKey YES" : "setMasterKey NO"); }
    void onEncryptDataCompleted(const fnd::Dictionary& d) override {
        record("encryptData");
        dictionaries.push_back(d);
    }
    void onApduResponseReceived(const std::string& apdu) override { record("apdu " + apdu); }
    void onBatchApduResponseReceived(const fnd::Dictionary& d) override {
        record("batchApdu");
        dictionaries.push_back(d);
    }
    void onDevicePlugged() override { record("plugged"); }
    void onDeviceUnplugged() override { record("unplugged"); }

    // Hands over the list and leaves an empty one, so each take returns what came since the last.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<fnd::Dictionary> takeDictionaries() { return std::exchange(dictionaries, {}); }

    std::vector<std::string> calls;
    // One entry for each recorded call. take() leaves this list alone, so its indexes match those
    // of calls only until the first take.
    std::vector<fnd::TimePoint> times;
    std::vector<fnd::Dictionary> dictionaries;

private:
    void record(const std::string& call) {
        calls.push_back(call);
        times.push_back(fnd::Clock::now());
    }
};

class PadSwiperFixture : public ::testing::Test {
protected:
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaPadSwiperBrain> brain = std::make_shared<sim::zenta::ZentaPadSwiperBrain>();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
    // The same controller for all tests in the process, unlike the delegate, jack and brain, which
    // are new for each.
    std::shared_ptr<PadSwiperController> swiper = PadSwiperController::sharedController();
    std::shared_ptr<RecordingSwiperDelegate> delegate = std::make_shared<RecordingSwiperDelegate>();

    void SetUp() override {
        // Set before the reader is plugged in, so that the key is in place on both sides from the
        // first exchange.
        fnd::Settings::current().set(kSetting_TransportKey, kTestTransportKey);
        brain->setTransportKey(fnd::fromHex(kTestTransportKey).value());
        dev::AudioSession::shared()->setRecordPermission(dev::RecordPermission::Granted);
        reader = sim::zenta::ZentaAudioReader::create({sim::zenta::ZentaFamily::PadSwiper, 4000}, brain);
        sim::ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        // A fixed seed, so that the simulated noise does not vary from run to run.
        channel.seed = 5;
        jack->plug(reader, channel, true);
        swiper->setDelegate(delegate);
    }
    void TearDown() override {
        // The controllers stop while the reader is still plugged in; unplugging first would have
        // them see a device vanish in the middle of an operation.
        swiper->stopPadSwiper();
        GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
    }
    // Runs what the main queue holds and returns the calls so far.
    std::vector<std::string> calls() {
        // Callbacks may still be waiting on the main queue, so taking the list without this step
        // could miss them.
        fnd::testing::world().runUntilIdle();
        return delegate->take();
    }
    // Moves virtual time only. The calls made meanwhile stay recorded until calls() takes them.
    void advance(double seconds) { fnd::testing::world().advance(fnd::fromSeconds(seconds)); }
    sim::zenta::ZentaReply reply(fnd::Bytes frame, double latency = 0.05) {
        return sim::zenta::padSwiperReply(std::move(frame), latency);
    }
};

}  // namespace zenta::testing
