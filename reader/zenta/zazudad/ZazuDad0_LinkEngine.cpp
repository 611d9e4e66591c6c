/*
 * Passes each call of the link interface straight to one audio controller, chosen at construction
 * and kept for the life of the object. It adds no state, locking, checks or error handling of its
 * own, so results, timing and threading are those of the controller. A rule added here would be
 * skipped by the substitutes that tests use in place of this class.
 */
#include "reader/zenta/zazudad/ZazuDad0_LinkEngine.h"

namespace zenta {

// A controller passed in is used as it is, and a null one selects the shared controller. The
// forwarders below use the pointer without testing it, so it has to be settled here.
ZazuDad0_GALinkEngine::ZazuDad0_GALinkEngine(std::shared_ptr<GA_GenericAudioController> engine)
    : engine_(engine ? std::move(engine) : GA_GenericAudioController::sharedController()) {}

// The delegate travels as a weak pointer, so this link does not keep it alive; its owner must hold
// it for as long as callbacks are wanted.
void ZazuDad0_GALinkEngine::setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) {
    engine_->setDelegate(std::move(delegate));
}
void ZazuDad0_GALinkEngine::setClientCode(int code) { engine_->setClientCode(code); }
void ZazuDad0_GALinkEngine::setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) {
    engine_->setCmdSetDictForValidation(cmdSetDict);
}
void ZazuDad0_GALinkEngine::setDetectDeviceChange(bool detect) { engine_->setDetectDeviceChange(detect); }
bool ZazuDad0_GALinkEngine::isReleasedAudioResource() const { return engine_->isReleasedAudioResource(); }
void ZazuDad0_GALinkEngine::stopGA_GenericAudioController() { engine_->stopGA_GenericAudioController(); }
// The link keeps its own shared pointer after this call, so the controller object lives at least
// as long as the link, and later calls still reach that same object.
void ZazuDad0_GALinkEngine::releaseSharedController() { engine_->releaseSharedController(); }
void ZazuDad0_GALinkEngine::clearCommandHistory() { engine_->clearCommandHistory(); }
fnd::Array ZazuDad0_GALinkEngine::commandHistory() const { return engine_->commandHistory(); }
bool ZazuDad0_GALinkEngine::isDevicePresent() { return engine_->isDevicePresent(); }
bool ZazuDad0_GALinkEngine::isConnectedBTv2Device() const { return engine_->isConnectedBTv2Device(); }
bool ZazuDad0_GALinkEngine::isConnectedBTv4Device() const { return engine_->isConnectedBTv4Device(); }
bool ZazuDad0_GALinkEngine::isAllowMicrophoneUsage() { return engine_->isAllowMicrophoneUsage(); }
bool ZazuDad0_GALinkEngine::isCBCentralManagerStatePoweredOff() const {
    return engine_->isCBCentralManagerStatePoweredOff();
}
bool ZazuDad0_GALinkEngine::isFoundCharacteristic_SendDataWithoutResponse() const {
    return engine_->isFoundCharacteristic_SendDataWithoutResponse();
}
std::shared_ptr<fnd::Object> ZazuDad0_GALinkEngine::getConnectedPeripheral() const {
    return engine_->getConnectedPeripheral();
}
void ZazuDad0_GALinkEngine::clearFoundPeripherals() { engine_->clearFoundPeripherals(); }
void ZazuDad0_GALinkEngine::disconnectBTv4() { engine_->disconnectBTv4(); }
fnd::Thread ZazuDad0_GALinkEngine::sendAndDecodeThread() const { return engine_->sendAndDecodeThread(); }
fnd::Thread ZazuDad0_GALinkEngine::timerThread() const { return engine_->timerThread(); }
// The view does not own its bytes, and no copy is made here, so the caller's buffer must stay
// valid throughout the call.
void ZazuDad0_GALinkEngine::GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    engine_->GenerateCommand(cmdID, isResend, data);
}
// Unlike the other two transports, this one has no separate id or resend arguments; whatever the
// frame needs must already be in the dictionary.
void ZazuDad0_GALinkEngine::sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) {
    engine_->sendBTv2Data_OldCmdFormat(command);
}
void ZazuDad0_GALinkEngine::sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                                         bool isWithResponse) {
    engine_->sendBTv4Data(cmdID, isResend, data, commandFormat, isWithResponse);
}
double ZazuDad0_GALinkEngine::getSignalPlayingTime() const { return engine_->getSignalPlayingTime(); }

}  // namespace zenta
