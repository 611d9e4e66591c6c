/*
 * Runs a card reader over the audio engine: a request method passes a common gate, builds a byte
 * payload and hands it to the engine. The engine then reports back: a frame that has been played
 * starts the wait suited to the pending command, received data goes to the decoder, and events or
 * an expired timer end the operation. The pending command's name, its flags and any batch live in
 * objCmdTempData_, which sending, waiting and time-out code share. Ending an operation clears that
 * data and returns the state to Idle, which the gate requires of nearly any new command. Delegate
 * calls are queued on the main queue.
 */
#include "reader/zenta/padswiper/PadSwiperController.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {
namespace {

constexpr char kLogTag[] = "PadSwiper";
// Tone and length played in front of a command frame. The PIN key command alone goes out without
// this lead-in, and startPadSwiperWithPinEntry() uses the 0.2 seconds for its second tone too.
constexpr double kLeadInHz = 1000;
constexpr double kLeadInSeconds = 0.2;
constexpr char kTimerCheck[] = "Timer_CheckAndNotifyTimeout:";
// A separate name from the timer check, so performSelector_stopPadSwiper() can withdraw a pending
// stop without touching a running time-out.
constexpr char kStopSelector[] = "selector_stopPadSwiper";

const std::string kInvalidInput = "ERROR_INVALID_INPUT_DATA";
const std::string kWorkingKeysInputError = "ERROR_WORKING_KEYS_INPUT_ERROR";

fnd::Bytes hexBytes(std::string_view hex) { return GA_DataConversions::hexStringToBytes(hex); }
void append(fnd::Bytes& to, const fnd::Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
// Compares whole names, case included, so a name that merely begins like a listed one does not
// match.
bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The combined version answers ask this shared controller from the program's start.
const IntegratedAPI_Configuration::Registration kPadSwiperVersions(
    "PadSwiper", [] { return PadSwiperController::sharedController()->getApiVersion(); },
    [] { return PadSwiperController::sharedController()->getApiBuildNumber(); });

}  // namespace

std::shared_ptr<PadSwiperController> PadSwiperController::sharedController() {
    return fnd::Shared<PadSwiperController>::instance();
}

void PadSwiperController::init() {
    // State is set up before the observers exist, so a notification cannot meet a half-prepared
    // object. The observers capture weak references: one that is called late finds nothing to lock
    // and does nothing.
    initAllObject();
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, fnd::kApplicationWillResignActiveNotification, nullptr,
                       [w = weakSelf<PadSwiperController>()](const fnd::Notification&) {
                           if (auto self = w.lock()) self->WillResignActiveNotification();
                       });
    center.addObserver(this, fnd::kApplicationWillEnterForegroundNotification, nullptr,
                       [w = weakSelf<PadSwiperController>()](const fnd::Notification&) {
                           if (auto self = w.lock()) self->WillEnterForegroundNotification();
                       });
}

// The instance lives as long as its world; by then the engine holds only an expired link to it, so nothing
// but the notification registrations is left to undo (and no engine is made afresh while the world ends).
PadSwiperController::~PadSwiperController() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

// Brings the object back to its starting state. Besides init(), setDelegate() and the gate run it
// when they find the engine released. The switches for APDUs, track 3 and command 0x1D return to
// their defaults as well, so values set earlier do not survive it.
void PadSwiperController::initAllObject() {
    isReleasedAudioResource_ = false;
    detectDeviceChange_ = false;
    isWaitingKeyPinAck_ = false;
    isJustStoppedAudioBeforeEnterForeground_ = false;
    alreadyResentCmdCount_ = 0;
    updateControllerState(PadSwiperControllerState_Idle);
    isEnabledApduCmd_ = true;
    isConvertTrack3_255To0_ = true;
    isUseCmd0x1DForBasicStartPadSwiper_ = false;
    // Does nothing while there is no delegate, which is the normal case during init();
    // setDelegate() repeats it once there is one.
    updateAudioSetting();
}

void PadSwiperController::post(std::function<void(PadSwiperControllerDelegate&)> call) {
    // The call runs later on the main queue, even when posted from there, so code after post()
    // finishes first. Both the controller and the delegate are looked up at delivery: if either
    // has gone the call is dropped, and if the delegate was replaced meanwhile the new one
    // receives it.
    fnd::DispatchQueue::main().async([w = weak_from_this(), call = std::move(call)] {
        auto object = w.lock();
        if (!object) return;
        if (auto d = static_cast<PadSwiperController&>(*object).delegate_.lock()) call(*d);
    });
}

void PadSwiperController::setDelegate(std::weak_ptr<PadSwiperControllerDelegate> delegate) {
    // Stored first, because updateAudioSetting() reads delegate_ to decide whether to claim the
    // engine.
    delegate_ = std::move(delegate);
    // An empty or dead delegate only detaches this controller from the engine. A running operation
    // is not reset here; its results are dropped later for want of a receiver.
    if (delegate_.expired()) {
        engine()->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>());
        return;
    }
    if (engine()->isReleasedAudioResource()) initAllObject();
    updateAudioSetting();
}

void PadSwiperController::startAudio() {
    engine()->startGA_GenericAudioController();
    updateControllerState(PadSwiperControllerState_Idle);
}

void PadSwiperController::stopAudio() {
    // Idle comes before the stop, since onDataReceived() ignores data in that state: anything the
    // engine still delivers while it shuts down is not taken for an answer.
    updateControllerState(PadSwiperControllerState_Idle);
    engine()->stopGA_GenericAudioController();
}

std::string PadSwiperController::getControllerStateString(int state) {
    switch (state) {
        case 0: return "Idle";
        case 1: return "WaitingForDevice";
        case 2: return "Recording";
        case 3: return "Decoding";
        default: return "Uncatched State";
    }
}

void PadSwiperController::setDetectDeviceChange(bool detect) {
    detectDeviceChange_ = detect;
    engine()->setDetectDeviceChange(detect);
}

bool PadSwiperController::isDevicePresent() { return engine()->isDevicePresent(); }

void PadSwiperController::releaseAudioResource() {
    // A repeated release does nothing until initAllObject() clears the flag again.
    if (isReleasedAudioResource_) return;
    isReleasedAudioResource_ = true;
    // Pending time-out checks and delayed stops go first, so none of them fires into an engine
    // that is being released.
    cancelAllCallbackSelector();
    // Held in a local, so the stop, the detaching and the release all reach the same engine
    // instance.
    auto e = engine();
    e->stopGA_GenericAudioController();
    e->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>());
    e->releaseSharedController();
    objCmdTempData_ = PadSwiper_CmdTempData{};
    cardDataDictForPinEntry_.clear();
    updateControllerState(PadSwiperControllerState_Idle);
}

std::string PadSwiperController::getApiBuildNumber() const {
    auto e = engine();
    std::string settings;
    if (isConvertTrack3_255To0_) settings += ".T0";
    if (isUseCmd0x1DForBasicStartPadSwiper_) settings += ".P1";
    // Joins three engine versions, the build number and a suffix for each switch that is on. With
    // the defaults from initAllObject() and engine versions a, b and c the result is
    // "a.b.c.1139.T0.ELV1".
    return fnd::format("%@.%@.%@.%@%@%@%@", {e->getAudioEngineVersion(), e->getAudioDecoderVersion(),
                                             e->getGA_GenericAudioControllerVersion(), "1139", settings,
                                             isEnabledApduCmd_ ? ".ELV1" : "", ""});
}

fnd::Dictionary PadSwiperController::getIntegratedApiVersion() const {
    return IntegratedAPI_Configuration::getIntegratedApiVersion();
}
fnd::Dictionary PadSwiperController::getIntegratedApiBuildNumber() const {
    return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

fnd::Array PadSwiperController::getUnimplementedCallbackName() const {
    fnd::Log::info(kLogTag, "getUnimplementedCallbackName is Deprecated.");
    return {};
}

void PadSwiperController::ResetTimerAndResetTempData() {
    // The common end of an operation, whether by error, time-out, stop or plug change. It reports
    // nothing to the delegate, so callers post their own callback. Anything still needed from
    // objCmdTempData_ must be copied before the call, as onEvent() does with the pending name.
    isWaitingKeyPinAck_ = false;
    cancelAllCallbackSelector();
    Timer_StopTimer();
    objCmdTempData_.clearCmdTempData();
    // getBlockModeResultString() loops for as long as this flag is true. An operation that ended
    // without clearing it would leave that caller waiting for good.
    objCmdTempData_.isBlockingCommunication = false;
    // Parked card data belongs to the operation that ends here; a later PIN block must never carry it.
    cardDataDictForPinEntry_.clear();
    // Reopens the gate for the next command and makes onDataReceived() ignore late answers to the
    // one just ended.
    updateControllerState(PadSwiperControllerState_Idle);
}

void PadSwiperController::WillEnterForegroundNotification() {
    if (delegate_.expired()) return;
    // Must be set before the restart: the next event 8 uses it up and leaves the operation alone,
    // whereas an event 8 without it resets everything.
    isJustStoppedAudioBeforeEnterForeground_ = true;
    auto e = engine();
    e->forceResetIsStartedAudioPlayerAndRecorder();
    e->startGA_GenericAudioController();
}

// --- Engine delegate ---

void PadSwiperController::onDevicePlugged() {
    // Plugging in or pulling out the reader abandons a command in flight. Its caller gets the plug
    // callback, not an error for the command.
    ResetTimerAndResetTempData();
    post([](PadSwiperControllerDelegate& d) { d.onDevicePlugged(); });
}

void PadSwiperController::onDeviceUnplugged() {
    ResetTimerAndResetTempData();
    post([](PadSwiperControllerDelegate& d) { d.onDeviceUnplugged(); });
}

void PadSwiperController::onDataReceived(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict) {
    if (delegate_.expired()) return;
    printDebugMessage("Received <<<: " + engine()->getDebugHexString_ReceivedByte());
    // An answer that arrives after a time-out or stop is logged but not decoded, so it cannot be
    // credited to an operation that has already ended.
    if (objPadSwiperControllerState_ == PadSwiperControllerState_Idle) return;
    DecodeCommandData(cmdID, data, cmdDataDict);
}

void PadSwiperController::onAudioStateChange(int state) {
    // Only the end of playback matters here. The wait begins at this point, so the time the frame
    // takes to play does not count against the time-out.
    if (state == GA_AudioState_Sent) handleWaitingForResultCmd();
}

void PadSwiperController::onEvent(int event) {
    auto error = [this](int code, std::string message) {
        post([code, message](PadSwiperControllerDelegate& d) { d.onError(code, message); });
    };
    // Cases that end an operation reset it first and post their callback last, so the delegate
    // finds the controller Idle. Events 0, 1, 2, 10 and 11 also stop the audio; the other failures
    // leave it running so that another command can follow. Event 9 is only logged, and numbers
    // without a case are ignored.
    switch (event) {
        case 0:
            ResetTimerAndResetTempData();
            stopAudio();
            post([](PadSwiperControllerDelegate& d) { d.onNoDeviceDetected(); });
            break;
        case 1:
            ResetTimerAndResetTempData();
            stopAudio();
            error(-2, "ERROR_FAIL_TO_START: Initialization fail");
            break;
        case 2:
            fnd::Log::info(kLogTag, "PadSwiperLog_FTS_1");
            ResetTimerAndResetTempData();
            stopAudio();
            error(-2, "ERROR_FAIL_TO_START: Err_FTS_1");
            break;
        case 3:
            fnd::Log::info(kLogTag, "PadSwiperLog_FTS_2");
            ResetTimerAndResetTempData();
            error(-1, "ERROR_FAIL_TO_START: Err_FTS_2");
            break;
        case 5:
            fnd::Log::info(kLogTag, "PadSwiperLog_ITP_1");
            ResetTimerAndResetTempData();
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onInterrupted(); });
            break;
        case 6:
            ResetTimerAndResetTempData();
            error(-2, "ERROR_FAIL_TO_START: Err_FTS_2");
            break;
        case 7:
            ResetTimerAndResetTempData();
            error(-2, "ERROR_FAIL_TO_START: Err_FTS_3");
            break;
        case 8:
            // The first event 8 after a return to the foreground is swallowed, because
            // WillEnterForegroundNotification() caused the restart itself. Later ones end the
            // operation in progress.
            if (isJustStoppedAudioBeforeEnterForeground_) {
                isJustStoppedAudioBeforeEnterForeground_ = false;
            } else {
                ResetTimerAndResetTempData();
            }
            break;
        case 9: fnd::Log::info(kLogTag, "PadSwiperLog_RPWR_1"); break;
        case 10:
            ResetTimerAndResetTempData();
            stopAudio();
            error(-1, "ERROR: Err_UKN_4");
            break;
        case 11:
            ResetTimerAndResetTempData();
            stopAudio();
            error(-17, "ERROR_OTHER_AUDIO_IS_PLAYING");
            break;
        case 12: {
            printDebugMessage("*** CSwipeLog_CRC ***");
            printDebugMessage("Received <<<: " + engine()->getDebugHexString_ReceivedByte());
            // Copied before the reset, which clears the command data. The name decides the report:
            // a checksum failure while reading the KSN becomes error -3, for other commands it
            // becomes onDecodeError(1).
            const std::string pending = objCmdTempData_.currCmdName;
            ResetTimerAndResetTempData();
            if (isOneOf(pending, {"kCmdSet_PadSwiper_GetKsn_0x02", "kCmdSet_PadSwiper_GetKsn_2k"})) {
                error(-3, "ERROR_FAIL_TO_GET_KSN: CRC");
            } else {
                post([](PadSwiperControllerDelegate& d) { d.onDecodeError(1); });
            }
            break;
        }
        case 13:
        case 14:
            printDebugMessage("*** CSwipeLog_InvalidFormat ***");
            printDebugMessage("Received <<<: " + engine()->getDebugHexString_ReceivedByte());
            fnd::Log::info(kLogTag, "PadSwiperLog_COM_1");
            ResetTimerAndResetTempData();
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
            break;
        default: break;
    }
}

// --- Sending ---

void PadSwiperController::updateAudioSetting() {
    // Without a delegate the engine is left as it is. Otherwise this makes the controller the
    // engine's delegate again and installs its own client code and command set. The gate runs it
    // for each accepted command, because the engine is shared and may have been configured
    // differently in between.
    if (delegate_.expired()) return;
    auto e = engine();
    e->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(
        std::static_pointer_cast<GA_GenericAudioControllerDelegate>(sharedSelf<PadSwiperController>())));
    e->setDetectDeviceChange(true);
    e->setClientCode(GA_ClientCode_PadSwiper);
    e->setCmdSetDictForValidation(PadSwiper_FormatProtocol::GetCmdSetDict());
}

bool PadSwiperController::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
    // The gate in front of each command. On success the old timer is stopped, the command's name
    // is recorded and the engine is configured, so the caller only has to build and send. The
    // result starts as false so that any early return leaves a refusal that
    // getBlockModeResultString() can read afterwards.
    lastCheckPassed_ = false;
    auto e = engine();
    // Comes before the state check: re-initialising sets Idle, so a state left over from before
    // the release cannot block the command.
    if (e->isReleasedAudioResource()) initAllObject();
    if (!e->isAllowMicrophoneUsage()) {
        post([](PadSwiperControllerDelegate& d) { d.onError(-16, "ERROR_AUDIO_RECORDING_PERMISSION_DENIED"); });
        return false;
    }
    // No callback is posted here, since isBlockModeInProgress() has already posted one if a
    // command is out.
    if (isBlockModeInProgress()) return false;
    // A PIN key press belongs to a PIN entry that is already running, so it alone may be sent
    // while the state is not Idle.
    if (cmdName != "kCmdSet_CPin_SendPINKeyLocation_0x20" && objPadSwiperControllerState_ != PadSwiperControllerState_Idle) {
        post([](PadSwiperControllerDelegate& d) { d.onIllegalStateError(); });
        return false;
    }
    // A name without a value in the protocol table cannot be sent. Past this point callers may
    // dereference cmdValue() for the same name.
    if (!PadSwiper_FormatProtocol::cmdValue(cmdName)) {
        objCmdTempData_.currCmdName.clear();
        post([](PadSwiperControllerDelegate& d) { d.onError(-1, "ERROR: Err_URCID_1"); });
        return false;
    }
    // Keeps a check left from an earlier command from firing into this one. It also zeroes the
    // resend count, without which handleWaitingForResultCmd() would take the new frame for a
    // resend and start no wait.
    Timer_StopTimer();
    objCmdTempData_.currCmdName = cmdName;
    updateAudioSetting();
    lastCheckPassed_ = true;
    return true;
}

void PadSwiperController::sendWithLeadIn(const std::string& cmdName, const fnd::Bytes& payload) {
    // The fallback 0 only avoids an empty optional; callers have passed the same name through the
    // gate, which refuses names without a value.
    const uint8_t id = uint8_t(PadSwiper_FormatProtocol::cmdValue(cmdName).value_or(0));
    engine()->GenerateTone_FreqAndCommand(kLeadInHz, kLeadInSeconds, id, false, payload);
}

void PadSwiperController::sendWithLeadIn(uint8_t cmdID, const fnd::Bytes& payload, int commandFormat) {
    // For id 0x22, which two commands share: encryptDataWithSettings() sends it with format 2 and
    // setMasterKey() with format 4. The name recorded by the gate tells them apart while waiting.
    engine()->GenerateTone_FreqAndCommand(kLeadInHz, kLeadInSeconds, cmdID, false, payload, commandFormat);
}

bool PadSwiperController::appendKeyBlocks(fnd::Bytes& payload, int numOfKeys, const std::vector<std::string>* encWorkingKeys,
                                          const std::vector<std::string>* kcvOfWorkingKeys) {
    // A null list counts as empty, so zero keys with two null pointers is valid and appends
    // nothing. Otherwise both lists must be equally long and hold at least numOfKeys entries;
    // surplus entries are not sent.
    const size_t keys = encWorkingKeys ? encWorkingKeys->size() : 0;
    const size_t kcvs = kcvOfWorkingKeys ? kcvOfWorkingKeys->size() : 0;
    if (numOfKeys < 0 || keys < size_t(numOfKeys) || kcvs < size_t(numOfKeys) || keys != kcvs) {
        // This already ends the operation and reports it, so on false the caller just returns.
        triggerCallback_onError(-8, kWorkingKeysInputError);
        return false;
    }
    for (int i = 0; i < numOfKeys; ++i) {
        // A block is index, key, check value. Two 16-byte keys with 3-byte check values give 2 x
        // (1 + 16 + 3) = 40 bytes. Only the first three blocks carry an index; a fourth can come
        // only from the 0x07 command, as the other callers limit the count to three.
        if (i < 3) payload.push_back(uint8_t(i));
        append(payload, hexBytes((*encWorkingKeys)[size_t(i)]));
        append(payload, hexBytes((*kcvOfWorkingKeys)[size_t(i)]));
    }
    return true;
}

void PadSwiperController::startPadSwiper() {
    // Both ways start a swipe with no working keys. The 0x1D form sends four zero bytes, the 0x07
    // form three, because only 0x1D has a key length field.
    if (isUseCmd0x1DForBasicStartPadSwiper_) {
        startPadSwiperWithPinEntry(0, 0, nullptr, nullptr);
    } else {
        startPadSwiper(0, nullptr, nullptr);
    }
}

void PadSwiperController::startPadSwiper(int numOfKeys, const std::vector<std::string>* encWorkingKeys,
                                         const std::vector<std::string>* kcvOfWorkingKeys) {
    const std::string name = "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07";
    // The gate comes before the key checks. A key error ends the current operation, so checking
    // first would let a bad argument abort another command that is still running.
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    fnd::Bytes payload = {0x00, 0x00, uint8_t(numOfKeys)};
    if (!appendKeyBlocks(payload, numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) return;
    sendWithLeadIn(name, payload);
}

void PadSwiperController::startPadSwiperWithPinEntry() {
    const std::string name = "kCmdSet_CPin_SwipeMode_Freq";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // No frame is sent here: the table value for this name goes out as a second tone after the
    // lead-in. The dereference is valid because the gate refuses a name without a value.
    engine()->GenerateTone_Frequency(kLeadInHz, kLeadInSeconds, *PadSwiper_FormatProtocol::cmdValue(name), kLeadInSeconds);
}

namespace {
bool isValidKeyLengthAndCount(int numOfKeys, int keyLength) {
    // Length 0 stands for a start without keys. A negative count passes this test and is turned
    // away by appendKeyBlocks().
    return (keyLength == 0 || keyLength == 8 || keyLength == 16 || keyLength == 24) && numOfKeys < 4;
}
}  // namespace

void PadSwiperController::startPadSwiperWithPinEntry(int numOfKeys, int keyLength,
                                                     const std::vector<std::string>* encWorkingKeys,
                                                     const std::vector<std::string>* kcvOfWorkingKeys) {
    const std::string name = "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    if (!isValidKeyLengthAndCount(numOfKeys, keyLength)) return triggerCallback_onError(-8, kWorkingKeysInputError);
    // Two zero bytes, key length, key count, then the key blocks: two 16-byte keys start with 00
    // 00 10 02.
    fnd::Bytes payload = {0x00, 0x00, uint8_t(keyLength), uint8_t(numOfKeys)};
    if (!appendKeyBlocks(payload, numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) return;
    sendWithLeadIn(name, payload);
}

void PadSwiperController::startPadSwiper(const std::string& amount, int numOfKeys, int keyLength,
                                         const std::vector<std::string>* encWorkingKeys,
                                         const std::vector<std::string>* kcvOfWorkingKeys) {
    const std::string name = "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    if (!isValidKeyLengthAndCount(numOfKeys, keyLength)) return triggerCallback_onError(-8, kWorkingKeysInputError);
    // A single dot is accepted as the decimal separator. Commas are refused outright, so
    // "1,000.00" is an error and not 1000.
    if (std::count(amount.begin(), amount.end(), '.') > 1 || amount.find(',') != std::string::npos)
        return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA - Invalid amount format 1.");
    // The dot is taken out before the numeric test and the length limit, so both look at the
    // digits alone: "999999.99" counts as eight digits.
    std::string digits = amount;
    std::erase(digits, '.');
    if (!GA_DataConversions::isNumeric(digits))
        return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA - Amount is not numerical.");
    if (digits.size() > 8) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA - Amount out of range 1.");
    const double value = std::strtod(amount.c_str(), nullptr);
    // Written as a negation so that zero, an empty amount (strtod gives 0) and a value that is not
    // a number all fail. The upper limit is the largest amount that fits in eight digits with two
    // decimals.
    if (!(value > 0) || value > 999999.99)
        return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA - Amount out of range 2.");
    // The amount always takes four bytes: two decimals, no dot, padded on the left with F. "12.5"
    // becomes "12.50", then "1250", then "FFFF1250", and is sent as FF FF 12 50.
    std::string text = fnd::format("%.02f", {value});
    std::erase(text, '.');
    while (text.size() < 8) text.insert(text.begin(), 'F');
    fnd::Bytes payload = {0x00, 0x00};
    append(payload, hexBytes(text));
    payload.push_back(uint8_t(keyLength));
    payload.push_back(uint8_t(numOfKeys));
    if (!appendKeyBlocks(payload, numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) return;
    sendWithLeadIn(name, payload);
}

void PadSwiperController::startPadSwiperWithRandomNumber(const std::optional<std::string>& randomNumber) {
    startPadSwiper(randomNumber, "");
}

void PadSwiperController::startPadSwiper(const std::optional<std::string>& randomNumber, const std::string& dataInHex) {
    if (!randomNumber || randomNumber->empty())
        return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Random number is null.");
    // Two hex digits make a byte, so an odd count cannot be converted whole.
    if (randomNumber->size() % 2 != 0) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Invalid hex format.");
    const std::string name = "kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    fnd::Bytes payload = {0x00, 0x00};
    append(payload, hexBytes(*randomNumber));
    // Optional extra data follows the random number directly, with no length or separator between
    // them.
    if (!dataInHex.empty()) append(payload, hexBytes(dataInHex));
    sendWithLeadIn(name, payload);
}

void PadSwiperController::startPINEntry() {
    const std::string name = "kCmdSet_CPin_PinEntryMode_0x10";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendWithLeadIn(name, {0x00, 0x00});
}

void PadSwiperController::startPINEntry(int mode) {
    const std::string name = "kCmdSet_CPin_PinEntryMode_0x10";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Unlike the form without arguments this adds a mode byte. Modes other than 1 and 2 are sent
    // as 0.
    sendWithLeadIn(name, {0x00, 0x00, uint8_t(mode == 1 || mode == 2 ? mode : 0)});
}

void PadSwiperController::sendPINKeyLocation(int location) {
    static constexpr uint8_t kKeyBytes[12] = {0x01, 0x04, 0x08, 0x02, 0x05, 0x09, 0x03, 0x06, 0x0A, 0x0B, 0x07, 0x0C};
    // One key at a time: a press made while the previous one awaits its acknowledgement is dropped
    // without a callback. The flag is set once the frame has been played and cleared when the
    // operation is reset.
    if (isWaitingKeyPinAck_) return;
    const std::string name = "kCmdSet_CPin_SendPINKeyLocation_0x20";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Valid locations are 0 to 11, used as an index into the table. Others are sent as 0x00, a
    // value the table does not contain.
    const uint8_t key = location >= 0 && location < 12 ? kKeyBytes[location] : 0x00;
    engine()->GenerateCommand(uint8_t(*PadSwiper_FormatProtocol::cmdValue(name)), false, fnd::Bytes{0x00, 0x00, key});
}

void PadSwiperController::setKey(int key) {
    const std::string name = "kCmdSet_PadSwiper_SetKey_0x23";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Only the low eight bits travel: 0x105 would be sent as 0x05.
    sendWithLeadIn(name, {0x00, 0x00, uint8_t(key & 0xFF)});
}

void PadSwiperController::setMasterKey(const std::string& masterKey, int masterKeyLength) {
    const std::string name = "kCmdSet_PadSwiper_SetMasterKey_0x1F";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The length serves this range check alone; the payload is built from the string.
    if (masterKeyLength < 24 || masterKeyLength > 40) return triggerCallback_onError(-12, kInvalidInput);
    fnd::Bytes payload = {0x00, 0x00};
    append(payload, hexBytes(masterKey));
    sendWithLeadIn(name, payload);
}

void PadSwiperController::setMasterKey(int numOfKeys, int keyLength, const std::vector<std::string>* encWorkingKeys,
                                       const std::vector<std::string>* kcvOfWorkingKeys) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SetMasterKey_0x22")) return;
    auto fail = [this](const std::string& text) { triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: " + text); };
    // The cast makes a negative count huge, so one comparison rejects it along with 4 and above.
    // Zero gets past this line but fails below, where the lists must not be empty and must match
    // the count.
    if (unsigned(numOfKeys) >= 4) return fail("Number of working keys must be between 1 to 3");
    if (!encWorkingKeys || encWorkingKeys->empty()) return fail("encWorkingKeys is null");
    if (!kcvOfWorkingKeys || kcvOfWorkingKeys->empty()) return fail("kcvOfWorkingKeys is null");
    if (encWorkingKeys->size() != size_t(numOfKeys) || kcvOfWorkingKeys->size() != size_t(numOfKeys))
        return fail("The length of working keys not match");
    for (int i = 0; i < numOfKeys; ++i) {
        const std::string& key = (*encWorkingKeys)[size_t(i)];
        const std::string& kcv = (*kcvOfWorkingKeys)[size_t(i)];
        if (key.empty()) return fail(fnd::format("encWorkingKeys[%d] is null", {i}));
        if (kcv.empty()) return fail(fnd::format("kcvOfWorkingKeys[%d] is null", {i}));
        // Two hex digits per byte: 32 characters match keyLength 16. The division rounds down, so
        // 33 characters would match as well, and the exact size test that follows is what refuses
        // them.
        if (int(key.size() / 2) != keyLength)
            return fail(fnd::format("The length of encWorkingKeys[%d] not match keyLength=%d", {i, keyLength}));
        // An odd-length key would reach the reader with every nibble shifted: only whole bytes go.
        if (key.size() != 16 && key.size() != 32 && key.size() != 48)
            return fail(fnd::format("Invalid encWorkingKeys[%d], must be 8/16/24 bytes", {i}));
        if (kcv.size() < 6) return fail(fnd::format("Invalid kcvOfWorkingKeys[%d], must be at least 3 bytes", {i}));
    }
    // Built only after all keys have been checked, so one bad entry keeps the whole set from being
    // sent. Two 16-byte keys give 3 + 2 x (1 + 16 + 3) = 43 bytes.
    fnd::Bytes payload = {0x01, uint8_t(keyLength), uint8_t(numOfKeys)};
    for (int i = 0; i < numOfKeys; ++i) {
        if (i < 3) payload.push_back(uint8_t(i));
        append(payload, hexBytes((*encWorkingKeys)[size_t(i)]));
        // Only the first three bytes of a check value are sent, even if the caller supplied more,
        // so the blocks keep a fixed size.
        append(payload, hexBytes((*kcvOfWorkingKeys)[size_t(i)].substr(0, 6)));
    }
    sendWithLeadIn(0x22, payload, 4);
}

void PadSwiperController::getPadSwiperKsn() { getPadSwiperKsn_FreqOrCmd(); }

void PadSwiperController::getPadSwiperKsn_FreqOrCmd() {
    const std::string name = "kCmdSet_PadSwiper_GetKsn_0x02";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendWithLeadIn(name, {0x00, 0x00});
}

void PadSwiperController::getFirmwareVersion() {
    const std::string name = "kCmdSet_PadSwiper_GetFirmwareVersion_0x00";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendWithLeadIn(name, {0x00, 0x00});
}

void PadSwiperController::isDeviceHere() {
    // Makes the request a silent probe: if it times out, handleTimeout() returns to Idle without
    // reporting an error.
    objCmdTempData_.isGettingProductInfo = true;
    getFirmwareVersion();
}

void PadSwiperController::getBatteryVoltage() {
    const std::string name = "kCmdSet_PadSwiper_GetBatteryVoltage_0x09";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendWithLeadIn(name, {0x00, 0x00});
}

// --- Encryption, APDUs, blocking calls ---

fnd::Bytes PadSwiperController::getGenericCommandTlv(const std::string& tagHex, const std::string& dataHex) {
    fnd::Bytes tlv = hexBytes(tagHex);
    const size_t n = dataHex.size() / 2;
    // The limits count hex characters, two to a byte, and follow the BER length rule. Up to 127
    // bytes take one length byte; 128 bytes (256 characters) are written as 81 80, and 256 bytes
    // (512 characters) as 82 01 00. Two length bytes reach as far as 65535 bytes of data.
    if (dataHex.size() <= 255) {
        tlv.push_back(uint8_t(n));
    } else if (dataHex.size() <= 511) {
        tlv.push_back(0x81);
        tlv.push_back(uint8_t(n));
    } else {
        tlv.push_back(0x82);
        tlv.push_back(uint8_t(n >> 8));
        tlv.push_back(uint8_t(n));
    }
    append(tlv, hexBytes(dataHex));
    return tlv;
}

void PadSwiperController::encryptDataWithSettings(const fnd::Dictionary& settings) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EncryptData_0x22")) return;
    auto fail = [this](const std::string& text) { triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: " + text); };
    for (const char* key : {"encryptionMethod", "encryptionKeySource", "encryptionPaddingMethod"})
        if (!settings.contains(key)) return fail(std::string("Require ") + key + ".");
    // Settings count from 0 and the reader's codes from 1, so the numbers tested below are one
    // higher than those the caller passed.
    const int m = settings["encryptionMethod"].intValue() + 1;
    const int s = settings["encryptionKeySource"].intValue() + 1;
    const int p = settings["encryptionPaddingMethod"].intValue() + 1;
    const bool hasMac = settings.contains("macLength");
    const int macLength = settings["macLength"].intValue();
    if (hasMac && macLength != 3 && macLength != 4 && macLength != 8)
        return fail("Invalid macLength, must be 3, 4 or 8 bytes");
    uint8_t macByte = 0x08;
    // Methods 5 to 8 need a MAC length and send it. The others send the fixed 08, though a
    // macLength that is present must still be 3, 4 or 8.
    if (m >= 5 && m <= 8) {
        if (!hasMac) return fail("Invalid macLength 1.");
        macByte = uint8_t(macLength);  // two decimal digits read as hex: 03, 04 or 08
    }
    auto text = [&](const char* key) { return settings[key].stringValue(); };
    // Method 1, key source 4 and padding 1 without a MAC give the bytes 01 04 01 04 01 08: tag,
    // length, then the four settings.
    fnd::Bytes payload = getGenericCommandTlv("01", fnd::format("%02X%02X%02X%02X", {m, s, p, int(macByte)}));
    fnd::Bytes keyUsageTlv;
    // The key source decides what goes along: 3 a 4-byte random number, 4 a 16-byte key, 5 an
    // 8-byte key, both keys followed by their 3-byte check value, and 6 a usage code. An 8-byte
    // key therefore makes a field of 11 bytes, written 03 0B. Other sources add nothing.
    if (s == 3) {
        if (text("randomNumber").size() != 8) return fail("Invalid randomNumber 03");
        append(payload, getGenericCommandTlv("02", text("randomNumber")));
    } else if (s == 4 || s == 5) {
        const std::string key = text("encWorkingKey");
        if (s == 4 && key.size() != 32) return fail("Invalid encWorkingKey length, must be 16 bytes");
        if (s == 5 && key.size() != 16) return fail("Invalid encWorkingKey length, must be 8 bytes");
        if (text("kcvOfWorkingKey").size() != 6) return fail("Invalid kcvOfWorkingKey length, must be 3 bytes");
        append(payload, getGenericCommandTlv("03", key + text("kcvOfWorkingKey")));
    } else if (s == 6) {
        // Only kept for now: this field goes out last, after the data and the initial vector.
        keyUsageTlv = getGenericCommandTlv("08", fnd::format("%02X", {(settings["keyUsage"].intValue() + 1) & 0xFF}));
    }
    if (!settings.contains("data")) return fail("Data is null.");
    const std::string data = text("data");
    if (data.size() % 2 != 0) return fail("Data is not a valid hex string.");
    append(payload, getGenericCommandTlv("04", data));
    const std::string iv = text("initialVector");
    // An empty vector is left out. Methods 3 and 4 need 16 bytes, methods 1 and 2 take 8 or 16,
    // and for the remaining methods a given vector is ignored without an error.
    if (!iv.empty()) {
        if (m == 3 || m == 4) {
            if (iv.size() != 32) return fail("Invalid initialVector 2");
            append(payload, getGenericCommandTlv("05", iv));
        } else if (m == 1 || m == 2) {
            if (iv.size() != 16 && iv.size() != 32) return fail("Invalid initialVector 1");
            append(payload, getGenericCommandTlv("05", iv));
        }
    }
    append(payload, keyUsageTlv);
    sendWithLeadIn(0x22, payload, 2);
}

void PadSwiperController::encryptData(const std::optional<std::string>& data) {
    if (!data || data->empty()) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Data is null.");
    if (data->size() % 2 != 0) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Invalid hex format.");
    const std::string name = "kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    fnd::Bytes payload = {0x00, 0x00};
    append(payload, hexBytes(*data));
    sendWithLeadIn(name, payload);
}

void PadSwiperController::encryptData(const std::string& data, const std::string& randomNumber) {
    // Sizes are in hex characters: exactly 16 bytes of data and a 3-byte random number. The random
    // number is sent first, which makes a payload of 2 + 3 + 16 = 21 bytes.
    if (data.size() != 32) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Wrong data length.");
    if (randomNumber.size() != 6)
        return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Wrong random number length.");
    const std::string name = "kCmdSet_PadSwiper_EncryptDataWithWK_0x1A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    fnd::Bytes payload = {0x00, 0x00};
    append(payload, hexBytes(randomNumber));
    append(payload, hexBytes(data));
    sendWithLeadIn(name, payload);
}

void PadSwiperController::exchangeAPDU(const std::optional<std::string>& apdu) {
    // With APDUs switched off the request is dropped without a callback; this holds for batches
    // too.
    if (!isEnabledApduCmd_) return;
    if (!apdu || apdu->empty()) return triggerCallback_onError(-12, kInvalidInput);
    const std::string name = "kCmdSet_PadSwiper_ExchangeAPDU_0x1B";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    const size_t n = apdu->size() / 2;
    // The APDU's length in bytes, high byte first, precedes it: "00A4040000" has ten characters,
    // so the header is 00 00 00 05.
    fnd::Bytes payload = {0x00, 0x00, uint8_t(n >> 8), uint8_t(n)};
    append(payload, hexBytes(*apdu));
    sendWithLeadIn(name, payload);
}

void PadSwiperController::batchExchangeAPDU(const fnd::Dictionary& batch) {
    if (!isEnabledApduCmd_) return;
    if (batch.empty()) return triggerCallback_onError(-12, kInvalidInput);
    // All entries are checked before the first is sent, so a bad one cannot stop a batch halfway.
    // An entry is an array of key index, date-time and APDU, in that order.
    for (const auto& [key, value] : batch) {
        (void)key;
        if (value.count() != 3 || !value.isArray())
            return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3.");
        if (value[0].stringValue().size() > 2)
            return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2.");
        if (value[1].stringValue().size() >= 15)
            return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid.");
    }
    const std::string name = "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The batch is stored because its entries go out one frame at a time;
    // sendOneCommandFromBatch() takes the next one from here on each call.
    objCmdTempData_.totalNumberOfBatch = int(batch.size());
    objCmdTempData_.currNumOfSentBatch = 0;
    objCmdTempData_.currNumOfReceicedBatch = 0;
    objCmdTempData_.batchDataDict = batch;
    sendOneCommandFromBatch(name);
}

void PadSwiperController::sendOneCommandFromBatch(const std::string& cmdName) {
    auto& t = objCmdTempData_;
    // After the last entry a further call does nothing, so the caller need not count.
    if (t.batchDataDict.empty()) return;
    const std::string key = t.batchDataDict.keys().front();
    const fnd::Value item = t.batchDataDict[key];
    // Remembered separately, since the entry is removed below before its answer can arrive.
    t.currKeyOfSentBatch = fnd::Value(key);
    std::string keyIndex = item[0].stringValue();
    // A single digit is padded to a whole byte: "5" is sent as 05.
    if (keyIndex.size() == 1) keyIndex = "0" + keyIndex;
    const std::string apdu = item[2].stringValue();
    // The 8 covers one key index byte and seven date-time bytes (14 digits). A 5-byte APDU gives
    // 13, sent as 00 0D.
    const size_t length = 8 + apdu.size() / 2;
    fnd::Bytes payload = {0x00, 0x00, uint8_t(length >> 8), uint8_t(length)};
    append(payload, hexBytes(keyIndex));
    append(payload, hexBytes(item[1].stringValue()));
    append(payload, hexBytes(apdu));
    // Removing the entry is what moves the batch on; without it the next call would send the same
    // one again.
    t.batchDataDict.remove(key);
    t.currNumOfSentBatch += 1;
    sendWithLeadIn(cmdName, payload);
}

bool PadSwiperController::isBlockModeInProgress() {
    // More than a query: a true result means the caller must give up, and the illegal-state
    // callback is posted here if a command is already out.
    if (!objCmdTempData_.isRunningBlockFunction) return false;
    if (objPadSwiperControllerState_ != PadSwiperControllerState_Idle)
        post([](PadSwiperControllerDelegate& d) { d.onIllegalStateError(); });
    return true;
}

std::string PadSwiperController::getBlockModeResultString(int kind) {
    auto& t = objCmdTempData_;
    // Sends a request and waits for its result on the calling thread. An empty string means that
    // another blocking call is running, the kind is unknown, the command was refused, or no result
    // came.
    if (isBlockModeInProgress()) return "";
    t.isBlockingCommunication = true;
    switch (kind) {
        case 0: getPadSwiperKsn_FreqOrCmd(); break;
        case 1: getFirmwareVersion(); break;
        case 2: getBatteryVoltage(); break;
        default: t.isBlockingCommunication = false; return "";
    }
    // A refused command is never answered: nothing would end the wait.
    if (!lastCheckPassed_) {
        t.isBlockingCommunication = false;
        return "";
    }
    // Set only after sending. The gate refuses commands while this flag is true, so setting it
    // earlier would refuse the very command this call is about to wait for.
    t.isRunningBlockFunction = true;
    auto self = sharedSelf<PadSwiperController>();  // the wait may outlive every other owner
    // Runs the current run loop in slices of 0.2 seconds, so work scheduled on it goes on during
    // the wait. The flag is looked at between slices, and a result may be returned that much late.
    while (objCmdTempData_.isBlockingCommunication)
        fnd::RunLoop::current().runUntil(fnd::Clock::now() + fnd::fromSeconds(0.2));
    // Taken and emptied in one step, so the next blocking call cannot return this result again.
    std::string result = std::exchange(objCmdTempData_.blockMode_ResultString, "");
    objCmdTempData_.isRunningBlockFunction = false;
    return result;
}

// --- Waits, time-outs, stopping ---

void PadSwiperController::handleWaitingForResultCmd() {
    printDebugMessage("Sent >>>: " + engine()->getDebugHexString_SendByte());
    // A resent frame keeps the timer and state of the first one, and the delegate is not told a
    // second time.
    if (alreadyResentCmdCount_ > 0) return;
    const std::string& name = objCmdTempData_.currCmdName;
    auto waitForDevice = [this](float seconds) {
        // No resends are allowed in any of these waits, so the first expiry is final.
        Timer_StartTimerWithMaxResendCount(0, seconds);
        updateControllerState(PadSwiperControllerState_WaitingForDevice);
        post([](PadSwiperControllerDelegate& d) { d.onWaitingForDevice(); });
    };
    if (isOneOf(name, {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D", "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount",
                       "kCmdSet_CPin_PinEntryMode_0x10", "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07",
                       "kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C", "kCmdSet_PadSwiper_GetBatteryVoltage_0x09",
                       "kCmdSet_PadSwiper_GetFirmwareVersion_0x00", "kCmdSet_PadSwiper_GetKsn_0x02",
                       "kCmdSet_PadSwiper_GetKsn_2k", "kCmdSet_PadSwiper_SetMasterKey_0x1F",
                       "kCmdSet_PadSwiper_ExchangeAPDU_0x1B", "kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A",
                       "kCmdSet_PadSwiper_EncryptDataWithWK_0x1A", "kCmdSet_SetMasterKey_0x22"})) {
        waitForDevice(2.0f);
    } else if (name == "kCmdSet_Generic_0x22") {
        waitForDevice(3.0f);
    } else if (name == "kCmdSet_EncryptData_0x22") {
        waitForDevice(15.0f);
    } else if (name == "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21") {
        // Entries after the first are sent once a batch answer has come in, which
        // currReceivedCmdName shows. The delegate therefore hears of waiting once per batch, while
        // the timer starts afresh for each entry.
        Timer_StartTimerWithMaxResendCount(0, 3.0f);
        updateControllerState(PadSwiperControllerState_WaitingForDevice);
        if (objCmdTempData_.currReceivedCmdName != "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21")
            post([](PadSwiperControllerDelegate& d) { d.onWaitingForDevice(); });
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_SwipeMode_Freq", "kCmdSet_CPin_SwipeMode_Freq"})) {
        // Started by a tone, so the wait covers the swipe itself. waitForDevice() sets
        // WaitingForDevice first; the state then moves on to Recording, and the delegate gets both
        // callbacks in that order.
        waitForDevice(17.5f);
        updateControllerState(PadSwiperControllerState_Recording);
        post([](PadSwiperControllerDelegate& d) { d.onWaitingForCardSwipe(); });
    } else if (name == "kCmdSet_CPin_PinEntryMode_Freq") {
        Timer_StartTimerWithMaxResendCount(0, 30.5f);
        updateControllerState(PadSwiperControllerState_Recording);
        post([](PadSwiperControllerDelegate& d) { d.onWaitingForPinEntry(); });
    } else if (name == "kCmdSet_CPin_SendPINKeyLocation_0x20") {
        // State and delegate are left alone, because the PIN entry goes on around the key press.
        isWaitingKeyPinAck_ = true;
    } else {
        updateControllerState(PadSwiperControllerState_WaitingForDevice);
        post([](PadSwiperControllerDelegate& d) { d.onWaitingForDevice(); });
    }
}

void PadSwiperController::Timer_StartTimerWithMaxResendCount(int maxResendCount, float maxSecondToWait) {
    // Leaves at most one check pending, so an earlier wait cannot end the new one.
    Timer_StopTimer();
    scheduleTimerCheck(TimerDict{fnd::Clock::now(), maxSecondToWait, maxResendCount});
}

void PadSwiperController::scheduleTimerCheck(const TimerDict& timer) {
    fnd::performAfterDelay(shared_from_this(), kTimerCheck, nullptr, fnd::fromSeconds(double(timer.maxSecondToWait)),
                           [w = weakSelf<PadSwiperController>(), timer] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout(timer);
                           });
}

void PadSwiperController::Timer_CheckAndNotifyTimeout(const TimerDict& timer) {
    if (!Timer_isTimeout(timer)) return;
    Timer_StopTimer();
    handleTimeout();
}

bool PadSwiperController::Timer_isTimeout(const TimerDict& timer) {
    const double elapsedMs = fnd::toSeconds(fnd::Clock::now() - timer.startTime) * 1000.0;
    if (!(elapsedMs > double(timer.maxSecondToWait * 1000.0f))) return false;
    // Not a plain test: while resends remain, this sends the command again, schedules the next
    // check and answers false. With 2 seconds and one resend the command is repeated after about 2
    // seconds and given up after about 4, as the start time stays that of the first sending.
    if (alreadyResentCmdCount_ < timer.maxResendCount) {
        // Raised before the resend, because handleWaitingForResultCmd() recognises a resend by a
        // count above zero.
        alreadyResentCmdCount_ += 1;
        resendCmdByCmdName();
        scheduleTimerCheck(timer);
        return false;
    }
    alreadyResentCmdCount_ = 0;
    return true;
}

void PadSwiperController::Timer_StopTimer() {
    alreadyResentCmdCount_ = 0;
    fnd::cancelPreviousPerformRequests(this);
}

// Unlike Timer_StopTimer() this leaves the resend count as it is.
void PadSwiperController::cancelAllCallbackSelector() { fnd::cancelPreviousPerformRequests(this); }

void PadSwiperController::restartAudioAfterTimeout() {
    auto e = engine();
    e->forceResetIsStartedAudioPlayerAndRecorder();
    e->startGA_GenericAudioController();
}

void PadSwiperController::handleTimeout() {
    auto& t = objCmdTempData_;
    // The probe from isDeviceHere() ends quietly: back to Idle, with no error and no audio
    // restart.
    if (t.isGettingProductInfo) {
        t.isGettingProductInfo = false;
        updateControllerState(PadSwiperControllerState_Idle);
        return;
    }
    const std::string name = t.currCmdName;
    // The audio is started afresh before the result is reported, so a command sent from the
    // callback finds it restarted.
    restartAudioAfterTimeout();
    const bool acknowledged = t.currReceivedCmdName == "kCmdSet_PadSwiper_Acknowledgement_0xF1";
    auto stopWithError = [this](int code, const std::string& message) { triggerCallback_onError(code, message); };
    if (name == "kCmdSet_PadSwiper_GetFirmwareVersion_0x00") {
        stopWithError(-4, "ERROR_FAIL_TO_GET_FIRMWARE_VERSION");
    } else if (name == "kCmdSet_Generic_0x22") {
        stopWithError(-1, "ERROR");
    } else if (name == "kCmdSet_PadSwiper_GetBatteryVoltage_0x09") {
        stopWithError(-5, "ERROR_FAIL_TO_GET_BATTERY_VOLTAGE");
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_GetKsn_0x02", "kCmdSet_PadSwiper_GetKsn_2k"})) {
        stopWithError(-3, "ERROR_FAIL_TO_GET_KSN");
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07",
                              "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D",
                              "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount"})) {
        // An acknowledgement means the reader took the command and only the card failed to come,
        // which is a plain time-out. Without one the start itself failed and is reported as an
        // error.
        if (acknowledged) {
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onTimeout(); });
        } else {
            stopWithError(-7, "ERROR_WORKING_KEYS_RECEIVE_FAILED");
        }
    } else if (name == "kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C") {
        if (acknowledged) {
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onTimeout(); });
        } else {
            stopWithError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
        }
    } else if (name == "kCmdSet_PadSwiper_SetMasterKey_0x1F") {
        stopWithError(-10, "ERROR_FAIL_TO_SET_MASTER_KEY");
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", "kCmdSet_PadSwiper_EncryptDataWithWK_0x1A",
                              "kCmdSet_EncryptData_0x22"})) {
        stopWithError(-15, "ERROR_FAIL_TO_ENCRYPT_DATA");
    } else if (name == "kCmdSet_CPin_SendPINKeyLocation_0x20") {
        // Only the key press is given up. Nothing is reset, so the PIN entry continues and the
        // next key can be sent.
        isWaitingKeyPinAck_ = false;
        post([](PadSwiperControllerDelegate& d) { d.onError(-1, "Testing - Timeout for PIN location ack"); });
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_ExchangeAPDU_0x1B", "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21"})) {
        stopWithError(-14, "ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE");
    } else if (name == "kCmdSet_SetMasterKey_0x22") {
        // Failure is reported through the command's own completion callback instead of onError().
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onSetMasterKeyCompleted(false); });
    } else {
        // Takes the remaining names, among them the swipe and PIN entry started by tones, where
        // running out of time is an ordinary outcome.
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onTimeout(); });
    }
}

void PadSwiperController::stopPadSwiperBySystem() {
    // Ends the operation on this side only: nothing is sent to the reader and the audio keeps
    // running.
    objCmdTempData_.isBlockingCommunication = false;
    ResetTimerAndResetTempData();
}

void PadSwiperController::triggerCallback_onError(int code, const std::string& message) {
    // Reset before posting: when onError() arrives the state is Idle, so the delegate may start
    // another command from inside the callback.
    stopPadSwiperBySystem();
    post([code, message](PadSwiperControllerDelegate& d) { d.onError(code, message); });
}

void PadSwiperController::stopPadSwiper() { selector_stopPadSwiper(); }

void PadSwiperController::performSelector_stopPadSwiper() {
    // Withdraws a stop that is still pending, so several calls within 0.1 seconds lead to one
    // stop, counted from the last call.
    fnd::cancelPreviousPerformRequests(this, kStopSelector);
    fnd::performAfterDelay(shared_from_this(), kStopSelector, nullptr, fnd::fromSeconds(0.1),
                           [w = weakSelf<PadSwiperController>()] {
                               if (auto self = w.lock()) self->selector_stopPadSwiper();
                           });
}

void PadSwiperController::selector_stopPadSwiper() {
    // Read before the reset, which sets Idle; read afterwards, the test below would never report
    // an interruption. Stopping while already Idle stays silent.
    const int state = objPadSwiperControllerState_;
    stopPadSwiperBySystem();
    objCmdTempData_.isBlockingCommunication = false;
    if (state != PadSwiperControllerState_Idle) post([](PadSwiperControllerDelegate& d) { d.onInterrupted(); });
}

}  // namespace zenta
