/*
 * Turns reader requests into AtCmd commands and hands each decoded reply to the delegate for its
 * kind. A plug event sets poseeyFlag, without which the requests are dropped; startConn then arms
 * the detect timer and sends an audio-level request or starts a calibration. Until a level reply
 * arrives, a second timer closes and restarts the link and tries the next volume of the table.
 * Replies come back through cmdRspDelegate, which relies on msrType and desDataType, left by the
 * last request, to tell apart replies that share a command code. Timers and the route listener
 * hold weak references, so none of them keeps the object alive.
 */
#include "reader/poseey/PoseeyCtrl.h"

#include <algorithm>
#include <cstring>

#include "platform/device/SystemVolume.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"

namespace poseey {

namespace {
// Accepted when a new device arrives. The check in mediaInit is narrower and takes only
// "Headphone".
bool isReaderRoute(const std::string& route) {
    return route == "Headphone" || route == "HeadsetInOut" || route == "HeadphonesAndMicrophone";
}

// Copies up to `field` bytes of the reply from byte `from` on, never beyond the record.
size_t copyField(const PoseeyCmd_T& rsp, size_t from, size_t count, uint8_t* field, size_t fieldSize) {
    // The smallest of the reported count, the room in the field and the bytes left in the record
    // wins. With count 219 from byte 42 into a 256-byte field, 259 - 42 = 217 bytes are copied. A
    // start at or beyond the end gives 0 instead of a wrapped subtraction.
    const size_t n = std::min({count, fieldSize, from < PoseeyCmd_T::kSize ? PoseeyCmd_T::kSize - from : size_t(0)});
    std::memcpy(field, rsp.bytes() + from, n);
    return n;
}
}  // namespace

std::shared_ptr<PoseeyCtrl> PoseeyCtrl::getPoseeyCtrl() { return fnd::Shared<PoseeyCtrl>::instance(); }

// The listener is registered under `this` as its key, so it has to be removed with the same
// pointer before the object is gone.
PoseeyCtrl::~PoseeyCtrl() {
    if (autoAdapterTimer_) autoAdapterTimer_->invalidate();
    if (detectTimer_) detectTimer_->invalidate();
    dev::AudioSession::shared()->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
}

// An AtCmd that is already there is kept, so a repeated call only resets the settings. The
// delegate link is what brings the replies to cmdRspDelegate.
void PoseeyCtrl::initPoseeyCtrl() {
    msrType = 2;
    if (!mAtCmd) mAtCmd = AtCmd::getAtCmd();
    poseeyFlag = false;
    detectTimeout = 15;
    mAtCmd->cmdRspDelegate = weakSelf<PoseeyCtrl>();
}

std::string PoseeyCtrl::iniPath() { return fnd::Sandbox::documents() + "/" + kIniName; }

// One command at a time: msrType and desDataType each remember a single request, and a second one
// sent before the first reply would change how that reply is decoded.
bool PoseeyCtrl::checkExecAble() const { return mAtCmd->getPoseeyCmdCount() == 0 && poseeyFlag; }

void PoseeyCtrl::audioLevelRequest(int level) {
    if (!checkExecAble()) return;
    // The flag stays set until a level reply clears it; TimerForAutoAdapter reads it to decide
    // whether to try another volume.
    autoAdapterFlag = true;
    startAutoAdapter();
    mAtCmd->audioLevelCmd(level);
}

void PoseeyCtrl::getPSAMInfoRequest() {
    if (checkExecAble()) mAtCmd->getPoseeyStatusCmd();
}

bool PoseeyCtrl::getDesMsrRequest(fnd::ByteView data, size_t dataLen) {
    if (!checkExecAble()) return false;
    // Set only after the check, so that a refused request leaves the decoding of a pending reply
    // alone.
    msrType = 2;
    mAtCmd->msrBeginCmd(0x02, data, dataLen);
    return true;
}

bool PoseeyCtrl::getPanRequest() {
    if (!checkExecAble()) return false;
    msrType = 1;
    mAtCmd->getPanCmd();
    return true;
}

void PoseeyCtrl::desMsrRequest() {
    if (checkExecAble()) mAtCmd->desMsrCmd(0xFF);
}

void PoseeyCtrl::desPinRequest(fnd::ByteView data, size_t dataLen) {
    if (!checkExecAble()) return;
    desDataType = 0;
    mAtCmd->encryptDataCmd(0x00, 0xFF, data, dataLen);
}

void PoseeyCtrl::calMacRequest(fnd::ByteView data, size_t macLen) {
    if (!checkExecAble()) return;
    // Marks the coming kCmdEncryptData reply as a MAC; the PIN request uses the same command with
    // type 0.
    desDataType = 2;
    mAtCmd->encryptDataCmd(0x02, 0xFF, data, macLen);
}

void PoseeyCtrl::initialRequest(fnd::ByteView data, size_t dataLen) {
    if (checkExecAble()) mAtCmd->initialCmd(data, dataLen);
}

void PoseeyCtrl::powerOffRequest() {
    if (checkExecAble()) mAtCmd->devicePowerOffCmd();
}

void PoseeyCtrl::getRsaPublicKeyRequest() {
    if (checkExecAble()) mAtCmd->getRsaPublicKeyCmd(0x01);
}

void PoseeyCtrl::desPinRequestSecurity(fnd::ByteView data, size_t dataLen) {
    const size_t n = std::min({dataLen, data.size(), pinDesBefore.size()});
    std::copy_n(data.begin(), n, pinDesBefore.begin());
    if (!checkExecAble()) return;
    desDataType = 4;
    getRsaPublicKeyRequest();
}

// Does not go through checkExecAble, which wants an empty queue and would refuse just when there
// is a command to cancel. The queue is emptied and the resending stopped before the stop command
// is issued.
void PoseeyCtrl::cancelMsrRequest() {
    if (!poseeyFlag) return;
    mAtCmd->cmdListRemove();
    mAtCmd->mIO->stopResend();
    mAtCmd->stopSwiper();
}

// The detect timer is armed first, so its limit covers the calibration or the level request that
// follows.
void PoseeyCtrl::startConn() {
    startDetectedTimer();
    bootRequestMainThread();
}

void PoseeyCtrl::bootRequestTask() {
    std::weak_ptr<PoseeyCtrl> weak = weakSelf<PoseeyCtrl>();
    fnd::performOnMainThread([weak] {
        if (auto self = weak.lock()) self->bootRequestMainThread();
    }, true);
}

void PoseeyCtrl::bootRequestMainThread() {
    restart();
    // Calibration runs only while isFirstCali is set; a stored volume index found by
    // readAutoAdapter clears it. The first level asked for, 30, is not in the table, whose values
    // come into play with the retries.
    if (mAtCmd->isFirstCali.load())
        mAtCmd->startAudioCalibrate();
    else
        audioLevelRequest(30);
}

void PoseeyCtrl::restart() { mAtCmd->mIO->restart(); }

// Ends the volume stepping but leaves the detect timer running, because TimerForAutoAdapter calls
// this between two tries and the overall limit must go on counting.
void PoseeyCtrl::close() {
    if (autoAdapterTimer_) {
        autoAdapterTimer_->invalidate();
        autoAdapterTimer_.reset();
    }
    mAtCmd->close();
}

std::string PoseeyCtrl::currentRoute() const {
    std::string route;
    dev::AudioSession::shared()->getRouteName(route);
    return route;
}

void PoseeyCtrl::plugged(bool setVolume) {
    auto volume = dev::SystemVolume::shared();
    // Read before the reader's volume is set below, since this is the value put back when the
    // reader is pulled out.
    musicVolume = volume->volume();
    readAutoAdapter();
    poseeyFlag = true;
    close();
    if (setVolume) volume->setVolume(kReaderVolume);
    if (auto d = poseeyPluggedDelegate.lock()) d->poseeyPluggedCallback();
}

void PoseeyCtrl::mediaInit() {
    // The session is set up before its route is read, which fails on a session never initialised.
    auto session = dev::AudioSession::shared();
    session->initialize(nullptr);
    // A reader already in the jack causes no route change, so it is reported here, with the output
    // volume left as it is.
    if (currentRoute() == "Headphone" && !poseeyPluggedDelegate.expired()) plugged(false);
    // One registration, however often this is called.
    session->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
    std::weak_ptr<PoseeyCtrl> weak = weakSelf<PoseeyCtrl>();
    // Registered under `this`, which lets the removal above and the one in the destructor find it,
    // and delivered on the main thread, where the rest of this class runs.
    session->addPropertyListener(dev::SessionProperty::AudioRouteChange, this, [weak](const dev::SessionEvent& e) {
        if (auto self = weak.lock()) self->audioRouteChangeListenerCallback(e);
    }, fnd::Thread::main());
}

void PoseeyCtrl::audioRouteChangeListenerCallback(const dev::SessionEvent& event) {
    if (event.property != dev::SessionProperty::AudioRouteChange) return;
    switch (event.reason) {
        case dev::RouteChangeReason::OldDeviceUnavailable:
            // The user's volume is restored only while an unplugged delegate is alive. The
            // delegate is called before poseeyFlag is cleared and the link closed.
            if (auto d = poseeyUnpluggedDelegate.lock()) {
                dev::SystemVolume::shared()->setVolume(musicVolume);
                mAtCmd->isFirstCali = false;
                d->poseeyUnpluggedCallback();
            }
            poseeyFlag = false;
            close();
            break;
        case dev::RouteChangeReason::NewDeviceAvailable:
            // Any new device ends the running link and the volume stepping, even if its route
            // turns out not to be one a reader uses.
            close();
            if (isReaderRoute(currentRoute()) && !poseeyPluggedDelegate.expired()) plugged(true);
            break;
        default:
            break;
    }
}

void PoseeyCtrl::startDetectedTimer() {
    if (detectTimer_) detectTimer_->invalidate();
    std::weak_ptr<PoseeyCtrl> weak = weakSelf<PoseeyCtrl>();
    detectTimer_ = fnd::Timer::schedule(std::chrono::seconds(detectTimeout), false, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->TimerForDetected(t);
    });
}

void PoseeyCtrl::stopDetectedTimer() {
    if (!detectTimer_) return;
    detectTimer_->invalidate();
    detectTimer_.reset();
}

// Detection has failed: close also cancels the volume timer, so no further try follows, and the
// delegate gets status 0xFF with an empty PSAM number and empty versions.
void PoseeyCtrl::TimerForDetected(fnd::Timer&) {
    stopDetectedTimer();
    close();
    if (auto d = bootDelegate.lock()) d->bootCallback(0xFF, {}, 0, "", "");
}

void PoseeyCtrl::startAutoAdapter() {
    if (autoAdapterTimer_) autoAdapterTimer_->invalidate();
    std::weak_ptr<PoseeyCtrl> weak = weakSelf<PoseeyCtrl>();
    autoAdapterTimer_ = fnd::Timer::schedule(fnd::fromSeconds(kAutoAdapterSeconds), false, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->TimerForAutoAdapter(t);
    });
}

// Runs 3 s after a level request. If the reply has come meanwhile, the timer is only dropped;
// otherwise the next volume is tried.
void PoseeyCtrl::TimerForAutoAdapter(fnd::Timer&) {
    if (!autoAdapterFlag) {
        if (autoAdapterTimer_) autoAdapterTimer_->invalidate();
        autoAdapterTimer_.reset();
        return;
    }
    // Steps through the 13 entries and wraps around: index 3 goes to 4, which asks for level 10,
    // and index 12 goes back to 0, level 25.
    volumeIndex = volumeIndex < kVolumeSteps - 1 ? volumeIndex + 1 : 0;
    close();
    restart();
    // This request arms the next 3 s timer, as close has just dropped the current one; if it is
    // refused, the stepping ends here.
    audioLevelRequest(recvAutoAdapterVolume[size_t(volumeIndex)]);
}

// A stored index outside the table counts as 0 and is written back so.
void PoseeyCtrl::readAutoAdapter() {
    auto stored = fnd::Sandbox::readFile(iniPath());
    // Without a stored index both volumeIndex and isFirstCali stay as they are, so a first
    // calibration is still due.
    if (!stored || stored->empty()) return;
    // Read as a signed byte: 0x05 gives index 5, while 0xFF gives -1 and is therefore replaced by
    // 0.
    const int index = int(int8_t((*stored)[0]));
    volumeIndex = index >= 0 && index < kVolumeSteps ? index : 0;
    if (volumeIndex != index || stored->size() != 1) writeAutoAdapter();
    mAtCmd->isFirstCali = false;
}

void PoseeyCtrl::writeAutoAdapter() {
    const uint8_t byte = uint8_t(volumeIndex);
    fnd::Sandbox::writeFile(iniPath(), fnd::ByteView(&byte, 1));
}

int PoseeyCtrl::rsaPublicEncry(fnd::ByteView, fnd::ByteView, fnd::ByteView, uint8_t*) { return 0; }

std::string PoseeyCtrl::Split(fnd::ByteView bytes) { return fnd::toHex(bytes, true); }

// Byte 3 of the record picks the case and byte 4 is the status. For the card, encryption and MAC
// replies byte 5 is the length of the data that starts at byte 6. A delegate that has expired is
// skipped, and the buffers passed on are locals, valid only during the call.
void PoseeyCtrl::cmdRspDelegate(PoseeyCmd_T rsp) {
    const uint8_t status = rsp.at(4);
    switch (rsp.at(3)) {
        case kCmdAudioLevel: {
            // Cleared before the length check, so even a short reply ends the detection and the
            // volume stepping.
            autoAdapterFlag = false;
            stopDetectedTimer();
            if (rsp.at(2) < 15) return;
            uint8_t psam[16] = {};
            std::memcpy(psam, rsp.bytes() + 7, 8);
            const std::string hardware = Split({rsp.bytes() + 16, 2});
            const std::string software = Split({rsp.bytes() + 18, 2});
            if (auto d = bootDelegate.lock()) d->bootCallback(status, {psam, 8}, rsp.at(15), software, hardware);
            // Stores the index in use when the reader answered, so the next plug-in starts from it
            // and skips the calibration.
            writeAutoAdapter();
            return;
        }
        case kCmdMsrBegin:
            // Card number and track requests are both answered under this code; msrType says which
            // of them was sent last.
            if (msrType == 1) {
                auto d = getPanDelegate.lock();
                if (!d) return;
                uint8_t pan[20] = {};
                const size_t n = copyField(rsp, 6, rsp.at(5), pan, sizeof pan);
                d->getPanCallback(status, pan, uint8_t(n));
            } else if (msrType == 2) {
                auto d = desMsrDelegate.lock();
                if (!d) return;
                const int n = rsp.at(5);
                uint8_t expiry[2] = {}, maskedPan[20] = {}, trackRandom[4] = {}, macRandom[4] = {}, mac[4] = {};
                uint8_t tracks[256] = {};
                int track2Len = 0, track3Len = 0, tracksLen = 0;
                uint8_t reported = status;
                if (n > 0) {
                    track2Len = rsp.at(6);
                    track3Len = rsp.at(7);
                    copyField(rsp, 8, 2, expiry, sizeof expiry);
                    copyField(rsp, 10, 20, maskedPan, sizeof maskedPan);
                    copyField(rsp, 30, 4, trackRandom, sizeof trackRandom);
                    copyField(rsp, 34, 4, macRandom, sizeof macRandom);
                    copyField(rsp, 38, 4, mac, sizeof mac);
                    tracksLen = std::max(n - 36, 0);
                    // The fixed fields take 36 of the n bytes, from byte 6 to 41, so the tracks
                    // start at byte 42: n = 60 leaves 24 bytes of them. The copied count is what
                    // gets reported, which keeps the length within the record.
                    if (n >= 40) tracksLen = int(copyField(rsp, 42, size_t(n - 36), tracks, sizeof tracks));
                } else {
                    // A reply without data is reported as code 20, the failed-swipe message,
                    // whatever status it carries.
                    reported = 20;
                }
                d->desMsrCallback(reported, track2Len, track3Len, expiry, maskedPan, trackRandom, macRandom, mac, tracks,
                                  tracksLen);
            }
            return;
        case kCmdEncryptData:
            // Types 0 and 4 both end at the PIN delegate and type 2 at the MAC delegate.
            if (desDataType == 0 || desDataType == 4) {
                auto d = desPinDelegate.lock();
                if (!d) return;
                uint8_t data[20] = {};
                const size_t n = rsp.at(5) ? copyField(rsp, 6, rsp.at(5), data, sizeof data) : 0;
                d->desPinCallback(status, data, uint8_t(n));
            } else if (desDataType == 2) {
                auto d = calMacDelegate.lock();
                if (!d) return;
                uint8_t mac[8] = {};
                // The MAC is handed over as 8 bytes in every case; they are zeros when the reply
                // has no data.
                if (rsp.at(5)) copyField(rsp, 6, 8, mac, sizeof mac);
                d->calMacCallback(status, mac, 8);
            }
            return;
        case kCmdPowerOff:
            if (auto d = powerOffDelegate.lock()) d->powerOffCallback(status);
            return;
        case kCmdRsaPublicKey: {
            uint8_t modulus[32] = {}, exponent[32] = {}, output[32] = {};
            int outputLen = 0;
            if (status == 0) {
                copyField(rsp, 5, 32, modulus, sizeof modulus);
                copyField(rsp, 37, 32, exponent, sizeof exponent);
                outputLen = rsaPublicEncry(modulus, exponent, pinDesBefore, output);
            }
            if (outputLen <= 0) {
                // Nothing to send: the PIN could not be encrypted.
                if (auto d = desPinDelegate.lock()) d->desPinCallback(status ? status : kRsaFailure, output, 0);
                return;
            }
            if (checkExecAble()) {
                desDataType = 4;
                mAtCmd->encryptDataCmd(0x04, 0xFF, {output, size_t(outputLen)}, size_t(outputLen));
            }
            return;
        }
        case kCmdInitial:
            if (auto d = initialDelegate.lock()) d->initialCallback(status);
            return;
        case kCmdStop:
            if (auto d = cancelCmdDelegate.lock()) d->cancelCmdCallback(status);
            return;
        default:
            return;
    }
}

}  // namespace poseey
