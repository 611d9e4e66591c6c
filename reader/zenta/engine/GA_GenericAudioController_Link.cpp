// The audio road of the engine facade: commands and tones out through the waveform generator, and the
// decoders' notices in through the hand-offs to validation and delivery.
#include <cmath>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/engine/AE1_AudioController.h"
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

constexpr char kLogTag[] = "GA_GenericAudioController";
constexpr int kPadSwiperProtectedFormat = 2;
constexpr int kFskMode = 2;

}  // namespace

// --- Send path -----------------------------------------------------------------------------------------------

int GA_GenericAudioController::waveLength(double sampleRate, double outputFrequency, size_t frameBytes) {
    // Written as a negated comparison so that a NaN frequency is refused along with zero and
    // negative ones.
    if (!(outputFrequency > 0)) return 0;
    // One bit takes sampleRate / outputFrequency values, and each byte has eight bits. At 44100
    // and 2100 a bit takes 21 values, so a 10-byte frame gives 21 * 80 = 1680 and the method
    // returns 3360. An empty frame gives 0.
    const double values = std::trunc((sampleRate / outputFrequency) * double(frameBytes * 8));
    // Below 1e9 the doubled result still fits a 32-bit int. A larger or NaN value returns 0 here,
    // before the cast and the doubling could overflow.
    if (!(values < 1e9)) return 0;
    return 2 * int(values);
}

// Pads data to a multiple of eight bytes: the data, an 0xFF marker, a count byte, zeros, and a
// CRC-8 over everything before it. The count covers the zeros and the CRC. With 4 data bytes r is
// 7, so 0xFF, 0x02, one zero and the CRC make 8 bytes. With 5 data bytes r is 0, so 0xFF, 0x09,
// eight zeros and the CRC make 16. As r is at most 7, there is at least one zero.
fnd::Bytes GA_GenericAudioController::padSwiperFormat2Block(fnd::ByteView data) {
    const size_t r = (data.size() + 3) % 8;
    fnd::Bytes block(data.begin(), data.end());
    block.push_back(0xFF);
    block.push_back(uint8_t(9 - r));
    block.insert(block.end(), 8 - r, 0x00);
    block.push_back(GA_getCRC8_CCITT(block));
    return block;
}

// Shared first step of the sends. The debug strings are cleared before the signal check, so a
// refused send wipes them too. On false the caller must stop: no tone, no history entry and no
// Sent state may follow.
bool GA_GenericAudioController::beginSend(const Children& c) {
    if (c.validator) c.validator->Debug_ReceivedHexString.clear();
    if (c.builder) c.builder->Debug_SendHexString.clear();
    if (!isPassedSignalGenerateChecking()) return false;
    c.audioController->startPollingUpdateAudioVolume();
    return true;
}

// Turns a frame into sound, with a length that follows from the generator's sample rate and the
// builder's output frequency. A missing frame is treated as an empty one: the length is then 0 and
// the generator is still called.
void GA_GenericAudioController::playCommand(const Children& c, const std::optional<fnd::Bytes>& frame, int mode) {
    const fnd::Bytes& bytes = frame ? *frame : fnd::Bytes();
    const int length = waveLength(c.generator->getSampleRate(), c.builder->outputFrequency, bytes.size());
    c.generator->GenerateTone_Command(bytes, length, mode);
}

void GA_GenericAudioController::GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    GenerateCommand(cmdID, isResend, data, 0);
}

void GA_GenericAudioController::GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat) {
    const Children c = children();
    if (!beginSend(c)) return;
    // Read once, so that both tests below see the same client code even if it is changed
    // meanwhile.
    const int code = objClientCode_.load();
    std::optional<fnd::Bytes> frame;
    // Only here does commandFormat reach the builder: for ChipSwipe with any command, and for
    // EmvDevice with command 0x50. In other cases the argument has no effect and the builder's
    // shorter overload decides.
    if (code == GA_ClientCode_ChipSwipe || (code == GA_ClientCode_EmvDevice && cmdID == 0x50))
        frame = c.builder->getWholeCommandData(cmdID, isResend, data, true, true, commandFormat);
    else
        frame = c.builder->getWholeCommandData(cmdID, isResend, data);
    playCommand(c, frame, 0);
    // The history entry is written before the state callback, so a listener that looks at the
    // history from the callback finds this command in it.
    addHistory({{"cCmdID", int(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// Sends a tone of the given frequency and duration together with a command frame, in one generator
// call. Unlike GenerateCommand, it adds no history entry.
void GA_GenericAudioController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, uint8_t cCmdId,
                                                            bool isResend, fnd::ByteView data) {
    const Children c = children();
    if (!beginSend(c)) return;
    const auto frame = c.builder->getWholeCommandData(cCmdId, isResend, data);
    const fnd::Bytes& bytes = frame ? *frame : fnd::Bytes();
    c.generator->GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, bytes,
                                             waveLength(c.generator->getSampleRate(), c.builder->outputFrequency, bytes.size()));
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, uint8_t cCmdId,
                                                            bool isResend, fnd::ByteView data, int commandFormat) {
    const Children c = children();
    if (!beginSend(c)) return;
    std::optional<fnd::Bytes> frame;
    // Only PadSwiper with format 2 enciphers the data first. Any other pairing, such as PadSwiper
    // with format 1, passes data and commandFormat on unchanged.
    if (objClientCode_.load() == GA_ClientCode_PadSwiper && commandFormat == kPadSwiperProtectedFormat) {
        fnd::Bytes block = padSwiperFormat2Block(data);
        const fnd::Bytes enciphered = getTempData3(block);
        // The padded block holds the data in the clear, so it is overwritten as soon as the
        // enciphered copy exists. The caller's own buffer is not touched.
        std::fill(block.begin(), block.end(), 0);
        // With an empty result the frame is built over no data, so the clear bytes do not go out
        // in its place.
        if (enciphered.empty()) fnd::Log::error(kLogTag, "GALog_Err_TK");
        frame = c.builder->getWholeCommandData(cCmdId, isResend, enciphered, true, true, kPadSwiperProtectedFormat);
    } else {
        frame = c.builder->getWholeCommandData(cCmdId, isResend, data, true, true, commandFormat);
    }
    const fnd::Bytes& bytes = frame ? *frame : fnd::Bytes();
    c.generator->GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, bytes,
                                             waveLength(c.generator->getSampleRate(), c.builder->outputFrequency, bytes.size()));
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    const Children c = children();
    if (!beginSend(c)) return;
    // A plain tone has no frame to show, so the debug string holds the frequency rounded to a
    // whole number. It must be set after beginSend, which clears it.
    c.builder->Debug_SendHexString = fnd::format("%.0f", {frequency});
    c.generator->GenerateTone_Frequency(frequency, playTimeInSecond);
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                                       double playTimeInSecond2) {
    const Children c = children();
    if (!beginSend(c)) return;
    c.builder->Debug_SendHexString = fnd::format("%.0f + %.0f", {frequency1, frequency2});
    c.generator->GenerateTone_Frequency(frequency1, playTimeInSecond1, frequency2, playTimeInSecond2);
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// Sends a command described by a dictionary. Client codes other than EmvDevice return before
// beginSend, so they leave the debug strings alone and raise no state change.
void GA_GenericAudioController::GenerateAudioCommand(const fnd::Dictionary& apiCommand) {
    if (objClientCode_.load() != GA_ClientCode_EmvDevice) return;
    const Children c = children();
    if (!beginSend(c)) return;
    const fnd::Bytes frame = c.builder->getWholeCommandData_C11(apiCommand);
    playCommand(c, frame, apiCommand["isFSK"].boolValue() ? kFskMode : 0);
    // The history needs both keys, so a command without an ID or a resend flag is still sent but
    // not recorded.
    if (apiCommand.contains("apiCommandID") && apiCommand.contains("isResend"))
        addHistory({{"isReceived", false}, {"cCmdID", apiCommand["apiCommandID"]}, {"isResend", apiCommand["isResend"]}});
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// Starts the continuous power tone. It makes the signal check directly instead of through
// beginSend, so the debug strings stay, no volume polling starts and no Sent state is reported.
void GA_GenericAudioController::startPowerSignal() {
    if (!isPassedSignalGenerateChecking()) return;
    if (auto generator = children().generator) generator->GenerateTone_PlayNonStopPowerFreq();
}

// Takes the same check as startPowerSignal, so a refused check leaves the generator as it is.
void GA_GenericAudioController::stopPowerSignal() {
    if (!isPassedSignalGenerateChecking()) return;
    if (auto generator = children().generator) generator->GenerateTone_PlayZero();
}

// --- Receive path --------------------------------------------------------------------------------------------

void GA_GenericAudioController::signalStart(AE1_DecoderController&) noexcept { pushNotice(Notice::SignalStart); }

void GA_GenericAudioController::signalEnd(AE1_DecoderController&) noexcept { pushNotice(Notice::SignalEnd); }

void GA_GenericAudioController::pushNotice(Notice notice) noexcept {
    // Client code 4 validates on "cmdValidateThread", every other code on the main thread.
    auto* handoff = objClientCode_.load(std::memory_order_relaxed) == GA_ClientCode_ChipSwipe
                        ? validateThreadNotices_.load(std::memory_order_acquire)
                        : mainNotices_.load(std::memory_order_acquire);
    // Before a hand-off is set the notice is dropped, and droppedNotices() does not count it,
    // since it adds up only what the hand-offs themselves report.
    if (handoff) handoff->push(notice);
}

// Empties the hand-off in the order it yields the notices. The handlers run on the thread that
// calls drain, so despite their names they leave the main thread when the validation thread drains
// its own hand-off.
void GA_GenericAudioController::drain(fnd::RtHandoff<Notice>& handoff) {
    Notice notice;
    while (handoff.pop(notice)) {
        if (notice == Notice::SignalStart)
            performInMainThread_SignalStart();
        else
            performInMainThread_SignalEnd();
    }
}

size_t GA_GenericAudioController::droppedNotices() const {
    size_t dropped = 0;
    if (auto* h = mainNotices_.load()) dropped += h->dropped();
    if (auto* h = validateThreadNotices_.load()) dropped += h->dropped();
    return dropped;
}

void GA_GenericAudioController::performInMainThread_SignalStart() {
    TriggerCallback_AudioStateChange(GA_AudioState_SignalStart);
}

// Reports the end of the signal first, so listeners hear of it before validation of the frame
// begins. Without a unit, the state change is all that happens.
void GA_GenericAudioController::performInMainThread_SignalEnd() {
    TriggerCallback_AudioStateChange(GA_AudioState_SignalEnd);
    auto unit = children().unit;
    if (!unit) return;
    const fnd::Bytes frame = unit->getSignalResult();
    receivedFrequency_.store(unit->getSignalFrequency());
    validateSignalResult(int(frame.size()), frame, false);
}

void GA_GenericAudioController::validateSignalResult(int length, fnd::ByteView bytes, bool isBTv2Data) {
    // Clamps length to the bytes really there: 10 with a 6-byte view gives 6, and a negative
    // length gives an empty frame.
    const fnd::ByteView frame = bytes.first(std::min(bytes.size(), size_t(std::max(length, 0))));
    {
        // The frame is kept even when there is no validator. The lock covers only this copy, so
        // validation runs without it.
        std::lock_guard guard(lock_);
        receivedAudioData_.assign(frame.begin(), frame.end());
    }
    const Children c = children();
    if (!c.validator) return;
    dispatchValidation(*c.validator, objClientCode_.load(), c.builder->subProtocolVersion, frame, isBTv2Data);
}

// Picks the validation routine by client code; the numbers in the routine names do not match the
// codes. Codes 5 and 13 also need to know whether the bytes came over BTv2, and 8 and 11 need the
// sub-protocol. A code outside 0 to 13 validates nothing.
void GA_GenericAudioController::dispatchValidation(GA_ValidateSignalResult& validator, int clientCode, int subProtocol,
                                                   fnd::ByteView bytes, bool isBTv2Data) {
    switch (clientCode) {
        case 0: validator.validateSignalResult_C04(bytes); break;
        case 1:
        case 2: validator.validateSignalResult_C03(bytes); break;
        case 3: validator.validateSignalResult_C01(bytes); break;
        case 4:
        case 7: validator.validateSignalResult_C05(bytes); break;
        case 5: validator.validateSignalResult_C06(bytes, isBTv2Data, false); break;
        case 6:
        case 9: validator.validateSignalResult_C07(bytes); break;
        case 8:
        case 11: validator.validateSignalResult_C08(bytes, subProtocol); break;
        case 10: validator.validateSignalResult_C09(bytes); break;
        case 12: validator.validateSignalResult_C10(bytes); break;
        case 13: validator.validateSignalResult_C11(bytes, isBTv2Data); break;
        default: break;
    }
}

// Turns the validator's state into delegate calls and then puts the state back to None. State and
// command ID are read once at the start, because the delegates run before the reset and may set
// off further work. A history entry is added whatever the state, errors included.
void GA_GenericAudioController::KvoResultHandler_ValidateSignalResult() {
    const auto validator = children().validator;
    if (!validator) return;
    const int state = validator->getCmdOrAckValidationState();
    const uint8_t cmdID = validator->cCmdID;
    addHistory({{"cCmdID", int(cmdID)}, {"isReceived", true}});
    // Shared end of the three error states: the delegate hears the event first, then the temporary
    // data is cleared and the state reset.
    auto fail = [&](int event) {
        callDelegate<GA_Delegate::OnEvent>([event](auto& d) { d.onEvent(event); });
        clearChildControllerTempData();
        validator->SetCmdOrAckValidationState(GA_ValidationState_None);
    };
    switch (state) {
        case GA_ValidationState_Valid: {
            const uint8_t resendByte = validator->cResendByte;
            // Each delegate form is offered the same result, with a fresh copy of the validator's
            // data for each call. The lambdas capture locals by reference, so callDelegate must
            // finish them before this scope ends.
            callDelegate<GA_Delegate::OnDataReceived>([&](auto& d) {
                const fnd::Bytes data = validator->commandDataResult;
                d.onDataReceived(cmdID, data);
            });
            callDelegate<GA_Delegate::OnDataReceivedResendByte>([&](auto& d) {
                const fnd::Bytes data = validator->commandDataResult;
                d.onDataReceived(cmdID, data, resendByte);
            });
            callDelegate<GA_Delegate::OnDataReceivedCmdDataDict>([&](auto& d) {
                const fnd::Bytes data = validator->commandDataResult;
                const fnd::Dictionary dict = validator->commandDataResultDict;
                d.onDataReceived(cmdID, data, dict);
            });
            callDelegate<GA_Delegate::OnDataReceivedDict>([&](auto& d) {
                const fnd::Dictionary dict = validator->commandDataResultDict;
                d.onDataReceived(dict);
            });
            validator->SetCmdOrAckValidationState(GA_ValidationState_None);
            break;
        }
        case GA_ValidationState_ChecksumError: fail(GA_Event_ChecksumError); break;
        case GA_ValidationState_LengthError: fail(GA_Event_LengthError); break;
        case GA_ValidationState_FormatError: fail(GA_Event_FormatError); break;
        case GA_ValidationState_ChannelResult: {
            // Here the state is reset before the delegate runs, so a state set during the callback
            // is not overwritten afterwards. The dictionary is read after the reset, so the setter
            // must leave it in place.
            validator->SetCmdOrAckValidationState(GA_ValidationState_None);
            const fnd::Dictionary dict = validator->commandDataResultDict;
            callDelegate<GA_Delegate::OnDataReceivedDict>([&](auto& d) { d.onDataReceived(dict); });
            break;
        }
        default:
            // Any other state is cleared away without telling the delegate.
            clearChildControllerTempData();
            validator->SetCmdOrAckValidationState(GA_ValidationState_None);
            break;
    }
}

}  // namespace zenta
