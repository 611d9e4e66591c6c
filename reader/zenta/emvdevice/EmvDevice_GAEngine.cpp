/*
 * Holds the current engine in one lock-protected slot and implements the application's engine as a
 * thin adapter. shared() and install() are the only functions that touch the slot; shared() fills
 * it on demand, so an engine installed earlier is found and no default is created. The adapter
 * methods pass their arguments to the shared controller's method of the same name and return its
 * result unchanged. The exception is the volume setting, which goes through the controller's audio
 * object. The adapter adds no locking of its own to the forwarded calls.
 */
#include <mutex>

#include "platform/foundation/Shared.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"
#include "reader/zenta/engine/AE1_AudioController.h"

namespace zenta {

namespace {
// The engine installed for this world; empty until a test installs one or the core first asks.
struct EngineSlot {
    // Guards the engine pointer below, and only while it is read or replaced; it is not held
    // during calls on the engine.
    fnd::Mutex lock;
    // Shared ownership lets a caller finish its work on an engine that has meanwhile been replaced
    // here.
    std::shared_ptr<EmvDevice_EngineApi> engine;
};
}  // namespace

// Never returns an empty pointer, because an empty slot is filled before the return.
std::shared_ptr<EmvDevice_EngineApi> EmvDevice_EngineApi::shared() {
    auto slot = fnd::Shared<EngineSlot>::instance();
    // Taken before the empty check, so two threads that ask first at the same time cannot each
    // create an engine. Being declared after the slot handle, the guard also unlocks before that
    // handle goes away.
    std::lock_guard guard(slot->lock);
    // Creating the default is cheap: the class has no data members, and the controller is not
    // requested until the first forwarded call.
    if (!slot->engine) slot->engine = std::make_shared<EmvDevice_GAEngine>();
    // The copy for the caller is made while the lock is still held, so it cannot overlap with
    // install() changing the pointer.
    return slot->engine;
}

void EmvDevice_EngineApi::install(std::shared_ptr<EmvDevice_EngineApi> engine) {
    auto slot = fnd::Shared<EngineSlot>::instance();
    std::lock_guard guard(slot->lock);
    // If the slot was the last owner of the previous engine, that engine is destroyed right here,
    // with the lock still held.
    slot->engine = std::move(engine);
}

// The weak pointer is moved on, so the adapter keeps no reference to the delegate.
void EmvDevice_GAEngine::setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> d) { engine()->setDelegate(std::move(d)); }
void EmvDevice_GAEngine::setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> r) {
    engine()->setBTv2ScanAndConnectionDelegate(std::move(r));
}
void EmvDevice_GAEngine::setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> r) {
    engine()->setBTv4ScanAndConnectionDelegate(std::move(r));
}
void EmvDevice_GAEngine::setClientCode(int code) { engine()->setClientCode(code); }
void EmvDevice_GAEngine::setClientCode(int code, const fnd::Dictionary& optionDict) {
    // The controller takes the options by address. That address is the caller's own dictionary,
    // and the adapter does nothing to prolong its life.
    engine()->setClientCode(code, &optionDict);
}
void EmvDevice_GAEngine::setCmdSetDictForValidation(const fnd::Dictionary& d) { engine()->setCmdSetDictForValidation(d); }
void EmvDevice_GAEngine::updateClientSetting() { engine()->updateClientSetting(); }
void EmvDevice_GAEngine::setDetectDeviceChange(bool detect) { engine()->setDetectDeviceChange(detect); }
void EmvDevice_GAEngine::setOutputFrequency(int hz) { engine()->setOutputFrequency(hz); }
bool EmvDevice_GAEngine::isDevicePresent() { return engine()->isDevicePresent(); }
bool EmvDevice_GAEngine::isAllowMicrophoneUsage() { return engine()->isAllowMicrophoneUsage(); }
void EmvDevice_GAEngine::enableRestoreVolumeInBackground(bool enable) {
    // The audio object can be absent, in which case the request is dropped without an error and is
    // not remembered for later. This call is also why the audio controller's header is included.
    if (auto audio = engine()->objAudioController()) audio->enableRestoreVolumeInBackground(enable);
}
bool EmvDevice_GAEngine::startGA_GenericAudioController() { return engine()->startGA_GenericAudioController(); }
void EmvDevice_GAEngine::stopGA_GenericAudioController() { engine()->stopGA_GenericAudioController(); }
void EmvDevice_GAEngine::forceResetIsStartedAudioPlayerAndRecorder() { engine()->forceResetIsStartedAudioPlayerAndRecorder(); }
// The adapter itself stays usable after this, since the next call asks for the shared controller
// again.
void EmvDevice_GAEngine::releaseSharedController() { engine()->releaseSharedController(); }
bool EmvDevice_GAEngine::isReleasedAudioResource() { return engine()->isReleasedAudioResource(); }
double EmvDevice_GAEngine::getSignalPlayingTime() { return engine()->getSignalPlayingTime(); }
double EmvDevice_GAEngine::receivedFrequency() { return engine()->receivedFrequency(); }
void EmvDevice_GAEngine::GenerateTone_Frequency(double f1, double t1, double f2, double t2) {
    // Each frequency is followed by its own playing time. All four are doubles, so a changed order
    // would compile and produce the wrong tones.
    engine()->GenerateTone_Frequency(f1, t1, f2, t2);
}
void EmvDevice_GAEngine::GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    engine()->GenerateCommand(cmdID, isResend, data);
}
void EmvDevice_GAEngine::GenerateAudioCommand(const fnd::Dictionary& c) { engine()->GenerateAudioCommand(c); }
fnd::Bytes EmvDevice_GAEngine::getChannelData_C11(const fnd::Dictionary& c) { return engine()->getChannelData_C11(c); }
void EmvDevice_GAEngine::sendBTv2Data(const fnd::Dictionary& c) { engine()->sendBTv2Data(c); }
void EmvDevice_GAEngine::sendBTv2Data_OldCmdFormat(const fnd::Dictionary& c) { engine()->sendBTv2Data_OldCmdFormat(c); }
void EmvDevice_GAEngine::sendBTv4Data(const fnd::Dictionary& c) { engine()->sendBTv4Data(c); }
void EmvDevice_GAEngine::sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                                      bool isWithResponse) {
    // Chosen over the dictionary overload by its arguments alone; both belong to the same
    // controller method name.
    engine()->sendBTv4Data(cmdID, isResend, data, commandFormat, isWithResponse);
}
void EmvDevice_GAEngine::addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                                     std::string_view selectorString, const fnd::Value& data) {
    // The target and handler name pass through unchecked; this call returns without waiting for
    // the handler to run.
    engine()->addToThread(target, threadName, selectorString, data);
}
fnd::Array EmvDevice_GAEngine::commandHistory() { return engine()->commandHistory(); }
void EmvDevice_GAEngine::clearCommandHistory() { engine()->clearCommandHistory(); }
std::string EmvDevice_GAEngine::getAudioEngineVersion() { return engine()->getAudioEngineVersion(); }
std::string EmvDevice_GAEngine::getAudioDecoderVersion() { return engine()->getAudioDecoderVersion(); }
std::string EmvDevice_GAEngine::getGA_GenericAudioControllerVersion() {
    return engine()->getGA_GenericAudioControllerVersion();
}
bool EmvDevice_GAEngine::isConnectedBTv2Device() { return engine()->isConnectedBTv2Device(); }
bool EmvDevice_GAEngine::isConnectedBTv2DeviceWithProtocolOfZENTA() {
    return engine()->isConnectedBTv2DeviceWithProtocolOfZENTA();
}
bool EmvDevice_GAEngine::isConnectedBTv4Device() { return engine()->isConnectedBTv4Device(); }
std::shared_ptr<fnd::Object> EmvDevice_GAEngine::getConnectedEAAccessory() { return engine()->getConnectedEAAccessory(); }
std::shared_ptr<fnd::Object> EmvDevice_GAEngine::getConnectedPeripheral() { return engine()->getConnectedPeripheral(); }
void EmvDevice_GAEngine::scanBTv2Device(const std::vector<std::string>& names, const std::vector<std::string>& protocols,
                                        int pollingTimeout) {
    engine()->scanBTv2Device(names, protocols, pollingTimeout);
}
void EmvDevice_GAEngine::connectBTv2(const std::shared_ptr<fnd::Object>& accessory) { engine()->connectBTv2(accessory); }
void EmvDevice_GAEngine::stopScanBTv2() { engine()->stopScanBTv2(); }
void EmvDevice_GAEngine::closeBTv2SessionAndReset() { engine()->closeBTv2SessionAndReset(); }
void EmvDevice_GAEngine::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                                         float refreshInterval) {
    engine()->scanBTv4Devices(names, scanTimeout, minRSSI, refreshInterval);
}
void EmvDevice_GAEngine::stopScanBTv4() { engine()->stopScanBTv4(); }
void EmvDevice_GAEngine::clearFoundPeripherals() { engine()->clearFoundPeripherals(); }
std::optional<std::vector<dev::BlePeripheralPtr>> EmvDevice_GAEngine::retrievePeripheralsWithUUID(const std::string& uuid) {
    // The optional is returned as it came, so a missing result is not turned into an empty list.
    return engine()->retrievePeripheralsWithUUID(uuid);
}
std::string EmvDevice_GAEngine::convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& p) {
    return engine()->convertPeripheralUUIDToNSString(p);
}
void EmvDevice_GAEngine::connectBTv4(const std::shared_ptr<fnd::Object>& p, int connectTimeout,
                                     int characteristicNotFoundTimeout) {
    // The peripheral travels as the base type fnd::Object; no cast or check is made on the way.
    engine()->connectBTv4(p, connectTimeout, characteristicNotFoundTimeout);
}
void EmvDevice_GAEngine::disconnectBTv4() { engine()->disconnectBTv4(); }
bool EmvDevice_GAEngine::isConnectingPeripheral() { return engine()->isConnectingPeripheral(); }
bool EmvDevice_GAEngine::isBluetoothUnsupported() { return engine()->isBluetoothUnsupported(); }
bool EmvDevice_GAEngine::isCBCentralManagerStatePoweredOff() { return engine()->isCBCentralManagerStatePoweredOff(); }

}  // namespace zenta
