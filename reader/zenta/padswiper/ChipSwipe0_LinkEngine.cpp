/*
 * Passes each link call straight on to one audio controller, with no state of its own beyond the
 * pointer to it. Threading, history and frequency therefore behave just as that controller makes
 * them.
 */
#include "reader/zenta/padswiper/ChipSwipe0_LinkEngine.h"

namespace zenta {

// A null engine selects the shared controller. Objects built that way all drive the same one, so a
// delegate or output frequency set through one of them applies to the others too.
ChipSwipe0_GALinkEngine::ChipSwipe0_GALinkEngine(std::shared_ptr<GA_GenericAudioController> engine)
    : engine_(engine ? std::move(engine) : GA_GenericAudioController::sharedController()) {}

// The weak pointer is handed on as it is; this object doesn't keep the delegate alive.
void ChipSwipe0_GALinkEngine::setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) {
    engine_->setDelegate(std::move(delegate));
}
void ChipSwipe0_GALinkEngine::setClientCode(int code) { engine_->setClientCode(code); }
void ChipSwipe0_GALinkEngine::setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) {
    engine_->setCmdSetDictForValidation(cmdSetDict);
}
void ChipSwipe0_GALinkEngine::setDetectDeviceChange(bool detect) { engine_->setDetectDeviceChange(detect); }
bool ChipSwipe0_GALinkEngine::isReleasedAudioResource() const { return engine_->isReleasedAudioResource(); }
bool ChipSwipe0_GALinkEngine::startGA_GenericAudioController() { return engine_->startGA_GenericAudioController(); }
void ChipSwipe0_GALinkEngine::stopGA_GenericAudioController() { engine_->stopGA_GenericAudioController(); }
void ChipSwipe0_GALinkEngine::forceResetIsStartedAudioPlayerAndRecorder() {
    engine_->forceResetIsStartedAudioPlayerAndRecorder();
}
void ChipSwipe0_GALinkEngine::clearCommandHistory() { engine_->clearCommandHistory(); }
fnd::Array ChipSwipe0_GALinkEngine::commandHistory() const { return engine_->commandHistory(); }
bool ChipSwipe0_GALinkEngine::isDevicePresent() { return engine_->isDevicePresent(); }
bool ChipSwipe0_GALinkEngine::isAllowMicrophoneUsage() { return engine_->isAllowMicrophoneUsage(); }
double ChipSwipe0_GALinkEngine::receivedFrequency() const { return engine_->receivedFrequency(); }
void ChipSwipe0_GALinkEngine::setOutputFrequency(int hz) { engine_->setOutputFrequency(hz); }
fnd::Thread ChipSwipe0_GALinkEngine::sendAndDecodeThread() const { return engine_->sendAndDecodeThread(); }
fnd::Thread ChipSwipe0_GALinkEngine::timerThread() const { return engine_->timerThread(); }
// The view doesn't own its bytes. The controller's send methods zero their buffer right after this
// call, so the engine must be finished with the view when it returns.
void ChipSwipe0_GALinkEngine::GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat) {
    engine_->GenerateCommand(cmdID, isResend, data, commandFormat);
}
double ChipSwipe0_GALinkEngine::getSignalPlayingTime() const { return engine_->getSignalPlayingTime(); }

}  // namespace zenta
