#pragma once
// Checks a frame received from a reader against the reply format of the engine's client code, extracts the
// command id, resend byte, payload and (for some formats) a result dictionary, and ends every validation
// that reaches a verdict by publishing a validation state to its observer. Every position read is checked
// against the frame's size first: a frame too short for what a format reads is a length error.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zenta {

// Validation states published by GA_ValidateSignalResult.
enum GA_ValidationState : int {
    GA_ValidationState_None = 0,           // no verdict
    GA_ValidationState_Valid = 1,          // commandDataResult (and maybe the dictionary) hold the reply
    GA_ValidationState_ChecksumError = 2,
    GA_ValidationState_LengthError = 3,
    GA_ValidationState_FormatError = 4,
    GA_ValidationState_ChannelResult = 5,  // commandDataResultDict classifies a channel-format frame
};

// Runs call once, seconds from now, on the calling thread; the returned function cancels it (and does
// nothing once the call has run).
using GA_DelayedCallScheduler =
    std::function<std::function<void()>(double seconds, std::function<void()> call)>;

class GA_ValidateSignalResult : public fnd::Object {
public:
    GA_ValidateSignalResult();
    ~GA_ValidateSignalResult() override;
    GA_ValidateSignalResult(const GA_ValidateSignalResult&) = delete;
    GA_ValidateSignalResult& operator=(const GA_ValidateSignalResult&) = delete;

    // Last result; overwritten by each validation.
    std::string currReceivedByteStr;       // upper-case hex of the frame being validated
    uint8_t cCmdID = 0;
    uint8_t cResendByte = 0;               // C05 only
    fnd::Bytes commandDataResult;
    fnd::Dictionary commandDataResultDict;  // C03, C11 and the PadSwiper generic command
    int objCmdOrAckValidateStatus = GA_ValidationState_None;
    fnd::Dictionary cmdSetDict;             // the client's command table: name → command id
    std::string Debug_ReceivedHexString;    // "[Length: n]:HEX"
    fnd::Bytes tempBTv2Data;                // classic-Bluetooth bytes awaiting their final validation (C06)

    // Called synchronously with the state of every verdict, after the state is stored.
    void setValidateFinishedObserver(std::function<void(int state)> observer);
    // Where the C06 final validation is scheduled. Without one it is a delayed call on the calling thread's
    // run loop (the validator must then be owned by a shared_ptr, as fnd::make gives).
    void setDelayedCallScheduler(GA_DelayedCallScheduler scheduler);

    // Validators by format. Each takes the whole frame; its size is the frame length.
    void validateSignalResult_C01(fnd::ByteView frame);
    void validateSignalResult_C03(fnd::ByteView frame);
    void validateSignalResult_C04(fnd::ByteView frame);
    void validateSignalResult_C05(fnd::ByteView frame);
    void validateSignalResult_C05_WithoutSpecialChecking(fnd::ByteView frame);
    void validateSignalResult_C06(fnd::ByteView frame, bool isBTv2Data, bool isFinalValidateBTv2Data);
    void validateSignalResult_C07(fnd::ByteView frame);
    void validateSignalResult_C08(fnd::ByteView frame, int subProtocol);
    void validateSignalResult_C09(fnd::ByteView frame);
    void validateSignalResult_C10(fnd::ByteView frame);
    void validateSignalResult_C11(fnd::ByteView frame, bool isBTv2Data);
    void validateSignalResult_PadSwiperGenericCommand(fnd::ByteView frame);

    // Stores the state and notifies the observer.
    void TriggerKvo_ValidateFinished(int state);
    int getCmdOrAckValidationState() const { return objCmdOrAckValidateStatus; }
    void SetCmdOrAckValidationState(int state) { objCmdOrAckValidateStatus = state; }
    void clearTempResult();

    // Full length of a channel frame from its header: (byte 2 × 256 + byte 3) + 5; 0 for fewer than 4 bytes.
    static int getExpectedCommandLength_C11(fnd::ByteView frame);
    // Reports a channel frame that began and never ended as one whose length fails its check.
    void reportUnfinishedFrame_C11();
    // A whole frame that validateSignalResult_C11 takes as a channel frame and whose CRC-8 fails.
    static bool isDamagedChannelFrame_C11(fnd::ByteView frame);
    static bool isOldCommandProtocolPrefix(fnd::ByteView frame);
    static bool isValidOldCommandProtocol(fnd::ByteView frame);
    // Undoes the 0xAA…0xBB stuffing: escape pairs CC CC, CC BB, CC AA become their second byte, and a result
    // of 4 bytes or more loses its first and last byte. Frames not starting with 0xAA are returned as they are.
    static fnd::Bytes removeByteStuffing(fnd::ByteView frame);
    // AA, the frame with CC before every AA, BB and CC byte, then BB.
    static fnd::Bytes addByteStuffing(fnd::ByteView frame);
    // Pairs of hex digits (either case) to bytes; fewer than 2 characters give nothing, an odd last digit is
    // ignored, and a pair counts its leading hex digits only ("1Z" → 0x01, "ZZ" → 0x00).
    static fnd::Bytes hexStringToBytes(std::string_view text);

    // Classic-Bluetooth accumulation of format C06.
    void performSelector_StartTimeoutTimerOfAppendingBTv2Data(fnd::ByteView bytes);
    void finalValidateBTv2Data();

private:
    bool beginValidation(fnd::ByteView frame);
    void cancelPendingFinalValidation();
    void rejectOrAccumulateC06(fnd::ByteView frame, bool isBTv2Data, bool isFinal);

    std::function<void(int)> observer_;
    GA_DelayedCallScheduler scheduler_;
    std::function<void()> cancelPendingFinal_;
};

}  // namespace zenta
