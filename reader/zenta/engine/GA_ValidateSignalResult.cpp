/*
 * Decides whether the bytes a reader sent form a complete reply, and extracts the command id and
 * payload from them. A frame enters through the validator for its format, which drops the previous
 * result, tests lengths before indexing and compares checksums. The payload is stored before the
 * state is published, because the observer runs inside that call and may read the shared result
 * fields. Empty frames, unfinished frames and some ignored input end without a published state.
 * One format also gathers split pieces in a buffer and validates them together after a quiet
 * interval.
 */
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

#include <cstdio>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/engine/GA_Checksums.h"

namespace zenta {
namespace {

// Results are stored as copies because the view does not own its bytes and the caller's buffer may
// be gone when a result is read.
fnd::Bytes copyOf(fnd::ByteView bytes) { return fnd::Bytes(bytes.begin(), bytes.end()); }

// CRC-8 over frame[from .. from+count).
uint8_t crcOver(fnd::ByteView frame, size_t from, size_t count) {
    return GA_getCRC8_CCITT(frame.subspan(from, count));
}

// Big-endian: 01 02 gives 1 × 256 + 2 = 258. The caller must have checked that at + 1 lies inside
// the frame.
size_t be16(fnd::ByteView frame, size_t at) { return size_t(frame[at]) << 8 | frame[at + 1]; }

// The fixed reply of a Bluetooth reader starting up, as upper-case hexadecimal text.
constexpr const char* kStartUpReply = "6607003F000003E801BD";

// An older swiper's frame: F1 with its CRC-8 at byte 11, or F2 with its CRC-8 at byte 14.
bool isSwiperFrame(fnd::ByteView frame) {
    // The size test comes first in each alternative, so the checksum byte is read only when it
    // exists. Bytes after the checksum do not prevent a match.
    const size_t n = frame.size();
    return (n >= 12 && frame[0] == 0xF1 && crcOver(frame, 0, 11) == frame[11]) ||
           (n >= 15 && frame[0] == 0xF2 && crcOver(frame, 0, 14) == frame[14]);
}

bool startsWith(fnd::ByteView frame, std::initializer_list<uint8_t> prefix) {
    if (frame.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t b : prefix)
        if (frame[i++] != b) return false;
    return true;
}

constexpr double kFinalValidateBTv2Delay = 0.25;  // seconds of silence that end a classic-Bluetooth reply

}  // namespace

GA_ValidateSignalResult::GA_ValidateSignalResult() = default;

GA_ValidateSignalResult::~GA_ValidateSignalResult() {
    // A call pending on a run loop keeps the validator alive; only an injected scheduler can outlive it.
    if (scheduler_) cancelPendingFinalValidation();
}

void GA_ValidateSignalResult::setValidateFinishedObserver(std::function<void(int state)> observer) {
    observer_ = std::move(observer);
}

void GA_ValidateSignalResult::setDelayedCallScheduler(GA_DelayedCallScheduler scheduler) {
    scheduler_ = std::move(scheduler);
}

// The state is stored first so that an observer calling getCmdOrAckValidationState sees the new
// verdict. The observer runs before this returns, so the result fields must already be filled in.
void GA_ValidateSignalResult::TriggerKvo_ValidateFinished(int state) {
    objCmdOrAckValidateStatus = state;
    if (observer_) observer_(state);
}

void GA_ValidateSignalResult::clearTempResult() {
    commandDataResult.clear();
    commandDataResultDict.clear();
}

// Returns false for an empty frame and leaves the previous result and state as they were.
// Otherwise the state goes back to None without a notification, so a validator that returns
// without a verdict leaves None behind. cCmdID and cResendByte are not reset here. Validators that
// hand a frame on run this again, which only repeats the same reset.
bool GA_ValidateSignalResult::beginValidation(fnd::ByteView frame) {
    if (frame.empty()) return false;
    currReceivedByteStr.clear();
    clearTempResult();
    SetCmdOrAckValidationState(GA_ValidationState_None);
    currReceivedByteStr = fnd::toHex(frame);
    Debug_ReceivedHexString = "[Length: " + std::to_string(frame.size()) + "]:" + currReceivedByteStr;
    return true;
}

// Reply: 9B, id, length high, length low, data, CRC-8, B9, with D6 escaping 9B, B9 and D6.
void GA_ValidateSignalResult::validateSignalResult_C01(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    fnd::Bytes plain;
    plain.reserve(frame.size());
    // Escapes are removed before any field is located, because length and CRC-8 positions count
    // unescaped bytes. A D6 not followed by D6, 9B or B9, or standing last, is kept as an ordinary
    // byte.
    for (size_t i = 0; i < frame.size();) {
        if (frame[i] == 0xD6 && i + 1 < frame.size() &&
            (frame[i + 1] == 0xD6 || frame[i + 1] == 0x9B || frame[i + 1] == 0xB9)) {
            plain.push_back(frame[i + 1]);
            i += 2;
        } else {
            plain.push_back(frame[i++]);
        }
    }
    if (plain[0] != 0x9B || frame.size() <= 3) return TriggerKvo_ValidateFinished(GA_ValidationState_FormatError);
    if (plain.size() < 4) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    fnd::ByteView u(plain);
    cCmdID = u[1];
    const size_t len = be16(u, 2);
    // For 9B 05 00 02 11 22 CRC B9, len is 2 and the least size is 8: the CRC-8 is at u[6], the
    // closing B9 at u[7], and the CRC-8 covers the five bytes u[1] to u[5].
    if (u.size() < len + 6) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (u[len + 5] != 0xB9) return TriggerKvo_ValidateFinished(GA_ValidationState_FormatError);
    if (crcOver(u, 1, len + 3) != u[len + 4]) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    // The stored result keeps the id and both length bytes in front of the data, so a reader of it
    // finds the data at offset 3.
    commandDataResult = copyOf(u.subspan(1, len + 3));
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// Reply: id, length low, length high, data, CRC-8; 0x20 nests an inner frame with the special check byte
// and a CRC-16; F2 00 3E stands alone.
void GA_ValidateSignalResult::validateSignalResult_C03(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    // This format delivers through the dictionary and leaves commandDataResult empty. The "cCmdID"
    // entry is the frame's first byte, so for a nested reply it is 0x20 while the cCmdID member
    // holds the inner id.
    auto succeed = [&](fnd::ByteView data) {
        commandDataResult.clear();
        commandDataResultDict.set("wholeCommandResult", copyOf(frame));
        commandDataResultDict.set("data", copyOf(data));
        commandDataResultDict.set("cCmdID", int(frame[0]));
        TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    };
    const size_t n = frame.size();
    // Must be tested before the general layout, where 00 3E would be read as a length of 0x3E00 =
    // 15872 and the frame rejected as too short.
    if (n == 3 && frame[0] == 0xF2 && frame[1] == 0x00 && frame[2] == 0x3E) {
        cCmdID = 0xF2;
        return succeed(frame);
    }
    cCmdID = frame[0];
    if (cCmdID == 0xF1) {
        if (n < 2) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        // F1 has a single length byte. For F1 02 11 22 CRC, end is 4: the CRC-8 is at frame[4],
        // covers the four bytes before it, and the payload is 11 22.
        const size_t end = size_t(frame[1]) + 2;
        if (end >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        if (crcOver(frame, 0, end) != frame[end])
            return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        return succeed(frame.subspan(2, end - 2));
    }
    if (n < 3) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (cCmdID == 0x20) {
        const size_t outerLen = size_t(frame[1]) | size_t(frame[2]) << 8;
        if (outerLen + 3 >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        if (crcOver(frame, 0, outerLen + 3) != frame[outerLen + 3])
            return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        fnd::ByteView inner = frame.subspan(3, outerLen);
        if (inner.empty()) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        // The last inner byte checks all inner bytes before it. It is compared before the inner
        // header is measured, so a short inner frame with a wrong check byte is a checksum error,
        // not a length error.
        if (GA_getSpecialCheckByte(inner.first(inner.size() - 1)) != inner.back())
            return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        if (inner.size() < 4) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        cCmdID = inner[0];
        // The inner length sits at bytes 2 and 3, low byte first. With innerLen 2 the data is
        // inner[4] and inner[5], and the CRC-16, which covers only that data, has its low byte at
        // inner[6] and its high byte at inner[7].
        const size_t innerLen = size_t(inner[2]) | size_t(inner[3]) << 8;
        if (inner.size() < innerLen + 6) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        fnd::ByteView data = inner.subspan(4, innerLen);
        const uint16_t stored = uint16_t(inner[innerLen + 4] | inner[innerLen + 5] << 8);
        if (GA_getCRC16(data) != stored) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        return succeed(data);
    }
    // The offset of the CRC-8, with the length's low byte first. For 05 02 00 11 22 CRC it is 2 +
    // 3 = 5, so at least 6 bytes are needed; bytes after the CRC-8 are ignored.
    const size_t end = (size_t(frame[1]) | size_t(frame[2]) << 8) + 3;
    if (end >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (crcOver(frame, 0, end) != frame[end]) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    succeed(frame.subspan(3, end - 3));
}

// Reply: id, length byte (0x99 and 0x1A may put 0xFF before it), data, CRC-8. Card-data and swipe-error
// replies of the client's table pass whole: the reader controller decodes them itself.
void GA_ValidateSignalResult::validateSignalResult_C04(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    cCmdID = frame[0];
    if (cCmdID == 0x22) return validateSignalResult_PadSwiperGenericCommand(frame);
    // A matching id counts only if its table name contains one of the two markers. Such a reply is
    // accepted before any length or CRC-8 test, so its consumer has to do those checks. Table
    // entries that hold no number are skipped.
    for (const auto& [name, number] : cmdSetDict) {
        auto value = number.number();
        if (!value || *value != double(cCmdID)) continue;
        if (name.find("kFormatID_") != std::string::npos || name.find("kSwipeError_") != std::string::npos) {
            commandDataResult = copyOf(frame);
            return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
        }
    }
    const size_t n = frame.size();
    if (n < 2) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    size_t lengthAt = 1;
    // An 0xFF after these ids is always taken as the marker, never as a length. For 99 FF 03
    // followed by three data bytes, the length is at 2, the data starts at 3 and the CRC-8, which
    // also covers the FF, is at 6.
    if ((cCmdID == 0x99 || cCmdID == 0x1A) && frame[1] == 0xFF) {
        if (n < 3) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        lengthAt = 2;
    }
    const size_t start = lengthAt + 1;
    const size_t len = frame[lengthAt];
    if (start + len >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (crcOver(frame, 0, start + len) != frame[start + len])
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    commandDataResult = copyOf(frame.subspan(start, len));
    commandDataResultDict.clear();
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// Reply: id, resend byte, length high, length low, data, CRC-8; acknowledgements F1 x y CRC-8. Replies to
// 0x27 and 0x43 end their data with the special check byte. A bad CRC-8 on a frame starting with 0xAA is
// ignored.
void GA_ValidateSignalResult::validateSignalResult_C05(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    const size_t n = frame.size();
    cCmdID = frame[0];
    // Accepted whole, with no length or CRC-8 test.
    if (cCmdID == 0x66) {
        commandDataResult = copyOf(frame);
        return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    }
    if (cCmdID == 0xF1) {
        if (n <= 3) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        if (crcOver(frame, 0, 3) != frame[3]) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        commandDataResult = copyOf(frame.subspan(1, 2));
        return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    }
    if (n < 4) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    // Set only once four bytes are known to exist. Acknowledgements and shorter frames leave the
    // value of an earlier reply in place.
    cResendByte = frame[1];
    const size_t len = be16(frame, 2);
    if (len + 4 >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    // The length includes the check byte, which is kept out of the payload. For id 0x27 with len
    // 3, the data is frame[4] and frame[5], the check byte frame[6] and the CRC-8 frame[7].
    // Requiring len > 0 keeps len - 1 from wrapping round.
    const bool hasCheckByte = (cCmdID == 0x27 || cCmdID == 0x43) && len > 0;
    fnd::ByteView data = frame.subspan(4, hasCheckByte ? len - 1 : len);
    if (crcOver(frame, 0, len + 4) != frame[len + 4]) {
        // No verdict is published here: the state stays None and the observer is not called.
        if (frame[0] == 0xAA) return;
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    }
    // A wrong special check byte counts as a length error here, as the reader controllers expect.
    if (hasCheckByte && GA_getSpecialCheckByte(data) != frame[len + 3])
        return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    commandDataResult = copyOf(data);
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// The variant the C07 validator falls back on. It leaves a special check byte inside the payload,
// does not store the resend byte, gives 0x66 no special treatment, and reports a bad CRC-8 even
// when the frame starts with 0xAA.
void GA_ValidateSignalResult::validateSignalResult_C05_WithoutSpecialChecking(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    const size_t n = frame.size();
    cCmdID = frame[0];
    if (cCmdID == 0xF1) {
        if (n <= 3) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        if (crcOver(frame, 0, 3) != frame[3]) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        commandDataResult = copyOf(frame.subspan(1, 2));
        return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    }
    if (n < 4) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    const size_t len = be16(frame, 2);
    if (len + 4 >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (crcOver(frame, 0, len + 4) != frame[len + 4])
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    commandDataResult = copyOf(frame.subspan(4, len));
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// Reply: 02, id, status, [length high, length low, data for odd ids], CRC-8, then 03. Classic-Bluetooth
// bytes that do not form a frame yet are collected until 0.25 s pass without more.
void GA_ValidateSignalResult::validateSignalResult_C06(fnd::ByteView frame, bool isBTv2Data,
                                                       bool isFinalValidateBTv2Data) {
    if (!beginValidation(frame)) return;
    const size_t n = frame.size();
    if (n >= 2) cCmdID = frame[1];
    if (frame[0] == 0x02) {
        // Five bytes are the least a whole reply can have: 02, id, status, CRC-8 and 03.
        if (n <= 4) return rejectOrAccumulateC06(frame, isBTv2Data, isFinalValidateBTv2Data);
        fnd::ByteView data;
        bool crcMatches = false;
        // An even id has no length field. The status byte is the whole payload, and the CRC-8 at
        // frame[3] covers the id and the status.
        if ((cCmdID & 0x01) == 0) {
            data = frame.subspan(2, 1);
            crcMatches = crcOver(frame, 1, 2) == frame[3];
        } else {
            // With len 2 the data is frame[5] and frame[6], and the CRC-8 at frame[7] covers the
            // six bytes from the id on. The frame must also reach index len + 6 = 8, the place of
            // the closing 03.
            const size_t len = be16(frame, 3);
            if (len + 6 >= n) return rejectOrAccumulateC06(frame, isBTv2Data, isFinalValidateBTv2Data);
            data = frame.subspan(5, len);
            crcMatches = crcOver(frame, 1, len + 4) == frame[len + 5];
        }
        if (!crcMatches) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        commandDataResult = copyOf(data);
        return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    }
    // Dropped without a verdict, and not added to the buffer either.
    if (n >= 2 && frame[0] == 0x00 && frame[1] == 0x00) return;
    rejectOrAccumulateC06(frame, isBTv2Data, isFinalValidateBTv2Data);
}

// A first piece 02 03 00 00 05 11 announces five data bytes, so 12 bytes in all, and is collected;
// a following piece that does not start with 02 comes here too and is appended. Outside classic
// Bluetooth, or in the final validation, the same bytes are a format error, even where they are
// merely too short.
void GA_ValidateSignalResult::rejectOrAccumulateC06(fnd::ByteView frame, bool isBTv2Data, bool isFinal) {
    if (isBTv2Data && !isFinal) return performSelector_StartTimeoutTimerOfAppendingBTv2Data(frame);
    tempBTv2Data.clear();
    TriggerKvo_ValidateFinished(GA_ValidationState_FormatError);
}

void GA_ValidateSignalResult::performSelector_StartTimeoutTimerOfAppendingBTv2Data(fnd::ByteView bytes) {
    // The bytes may be a view into tempBTv2Data itself; copy before appending.
    fnd::Bytes piece = copyOf(bytes);
    tempBTv2Data.insert(tempBTv2Data.end(), piece.begin(), piece.end());
    // Each new piece restarts the wait, so the interval is measured from the last piece and at
    // most one final validation is pending.
    cancelPendingFinalValidation();
    if (scheduler_) {
        cancelPendingFinal_ = scheduler_(kFinalValidateBTv2Delay, [this] { finalValidateBTv2Data(); });
        return;
    }
    // On the calling thread's run loop, which keeps the validator alive until the call runs or is cancelled.
    auto self = std::static_pointer_cast<GA_ValidateSignalResult>(weak_from_this().lock());
    // Without a shared owner nothing can be scheduled. The bytes stay in tempBTv2Data until a
    // later final validation or rejection empties it.
    if (!self) return;
    fnd::performAfterDelay(self, "finalValidateBTv2Data", {}, fnd::fromSeconds(kFinalValidateBTv2Delay),
                           [self] { self->finalValidateBTv2Data(); });
    // Captures this, not self: a shared pointer stored in the validator's own member would make
    // the validator own itself. Target and name must match those given to performAfterDelay.
    cancelPendingFinal_ = [this] { fnd::cancelPreviousPerformRequests(this, "finalValidateBTv2Data"); };
}

// Ends the collection, whether run by the timer or called directly. An empty buffer produces no
// verdict, since the validator returns at once for an empty frame.
void GA_ValidateSignalResult::finalValidateBTv2Data() {
    cancelPendingFinalValidation();
    // Validate a copy: the validation itself may empty the buffer.
    fnd::Bytes collected = std::move(tempBTv2Data);
    tempBTv2Data.clear();
    // The final flag stops an incomplete frame from being collected again, which would start
    // another wait; it becomes a format error instead.
    validateSignalResult_C06(collected, true, true);
    tempBTv2Data.clear();
}

void GA_ValidateSignalResult::cancelPendingFinalValidation() {
    // The member is emptied before the function is called, so each cancel function runs at most
    // once and repeated calls do nothing.
    if (auto cancel = std::exchange(cancelPendingFinal_, nullptr)) cancel();
}

// Acknowledgements F1 x x y y CRC-8; 0x22 is the generic command, 0x00 and 0x23 are C04, the rest C05.
void GA_ValidateSignalResult::validateSignalResult_C07(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    cCmdID = frame[0];
    if (cCmdID == 0xF1) {
        if (frame.size() < 5) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        // Five bytes are read: the CRC-8 at frame[4] covers the four before it, and the payload is
        // the pair at frame[2] and frame[3].
        if (crcOver(frame, 0, 4) != frame[4]) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        commandDataResult = copyOf(frame.subspan(2, 2));
        return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
    }
    if (cCmdID == 0x22) return validateSignalResult_PadSwiperGenericCommand(frame);
    // The C04 validator reads a one-byte length at frame[1], while the fallback below reads two
    // bytes at frame[2] and frame[3], so the id has to be sorted out first.
    if (cCmdID == 0x00 || cCmdID == 0x23) return validateSignalResult_C04(frame);
    validateSignalResult_C05_WithoutSpecialChecking(frame);
}

// Reply: id, length (one byte, or 00 high low for 0xD0/0xD1 under sub-protocol 1), data, CRC-8; possibly
// wrapped as F0/F1, length, …, sum byte, where all bytes sum to 0 modulo 256.
void GA_ValidateSignalResult::validateSignalResult_C08(fnd::ByteView frame, int subProtocol) {
    if (!beginValidation(frame)) return;
    if (frame[0] == 0xF0 || frame[0] == 0xF1) {
        uint8_t sum = 0;
        // The sum byte is chosen to bring the total to a multiple of 256. For F1 01 AA 64 the
        // bytes add up to 512, which is 0 modulo 256, and the payload is AA.
        for (uint8_t b : frame) sum = uint8_t(sum + b);
        if (sum != 0) return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
        if (frame.size() < 3) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        // Cuts off the two leading bytes and the sum byte. The size test above keeps size - 3 from
        // wrapping round.
        fnd::ByteView inner = frame.subspan(2, frame.size() - 3);
        if (frame[0] == 0xF1) {
            cCmdID = frame[0];
            commandDataResult = copyOf(inner);
            return TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
        }
        if (inner.empty()) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        // From here the inner bytes are parsed as an unwrapped reply with its own id, length and
        // CRC-8. For inner 05 01 11 CRC, start is 2, len is 1 and the CRC-8 is at 3.
        // currReceivedByteStr still shows the wrapped frame.
        frame = inner;
    }
    const size_t n = frame.size();
    cCmdID = frame[0];
    size_t start = 2;
    size_t len = 0;
    // Here the two-byte length is at 2 and 3, so the data starts at 4. Under any other
    // sub-protocol the same ids use the one-byte length.
    if (subProtocol == 1 && (cCmdID == 0xD0 || cCmdID == 0xD1)) {
        if (n < 4) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        len = be16(frame, 2);
        start = 4;
    } else {
        if (n < 2) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
        len = frame[1];
    }
    if (start + len >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    if (crcOver(frame, 0, start + len) != frame[start + len])
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    commandDataResult = copyOf(frame.subspan(start, len));
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

void GA_ValidateSignalResult::validateSignalResult_C09(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    cCmdID = frame[0];
    // No structure is checked: any frame that is not empty is valid and is passed on whole, its
    // first byte serving as the id.
    commandDataResult = copyOf(frame);
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

void GA_ValidateSignalResult::validateSignalResult_C10(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    if (frame.size() < 2) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    // Like the C09 validator, but the id is the second byte, so two bytes are required.
    cCmdID = frame[1];
    commandDataResult = copyOf(frame);
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// Reply: 22, status, length high, length low, two command-set id bytes, payload, special check byte, CRC-8.
// The length counts the set id, the payload and the check byte; the CRC-8 is taken with 0xFF in place of
// the status byte.
void GA_ValidateSignalResult::validateSignalResult_PadSwiperGenericCommand(fnd::ByteView frame) {
    if (!beginValidation(frame)) return;
    const size_t n = frame.size();
    cCmdID = frame[0];
    if (n < 6) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    const size_t len = be16(frame, 2);
    // A length that cannot hold the set id and the check byte describes no payload.
    if (len < 3 || len + 4 >= n) return TriggerKvo_ValidateFinished(GA_ValidationState_LengthError);
    // Works on a copy because the status byte has to be replaced for the CRC-8 while the caller's
    // frame stays unchanged.
    fnd::Bytes covered = copyOf(frame.first(len + 4));
    covered[1] = 0xFF;
    if (GA_getCRC8_CCITT(covered) != frame[len + 4])
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    // With len 5 the payload is the two bytes frame[6] and frame[7], the check byte is frame[8]
    // and the CRC-8 frame[9]. The check byte covers the payload only, not the set id.
    fnd::ByteView payload = frame.subspan(6, len - 3);
    if (GA_getSpecialCheckByte(payload) != frame[len + 3])
        return TriggerKvo_ValidateFinished(GA_ValidationState_ChecksumError);
    commandDataResult = copyOf(payload);
    // Four hex digits and the terminator: 05 0A becomes "050A".
    char setID[5];
    std::snprintf(setID, sizeof setID, "%02X%02X", frame[4], frame[5]);
    commandDataResultDict.set("cmdSetID", std::string(setID));
    TriggerKvo_ValidateFinished(GA_ValidationState_Valid);
}

// Classifies a frame of the newest readers, first match wins: an older swiper's acknowledgement, the fixed
// start-up reply, an old-firmware frame, or a channel frame (header, block, length high, length low,
// channel data, CRC-8).
void GA_ValidateSignalResult::validateSignalResult_C11(fnd::ByteView frame, bool /*isBTv2Data*/) {
    if (frame.empty()) return;
    currReceivedByteStr.clear();
    commandDataResult.clear();
    commandDataResultDict.clear();
    SetCmdOrAckValidationState(GA_ValidationState_None);
    currReceivedByteStr = fnd::toHex(frame);
    Debug_ReceivedHexString = "[Length: " + std::to_string(frame.size()) + "]:" + currReceivedByteStr;

    const size_t n = frame.size();
    // Built apart and moved into the member only when a verdict is reached, so the two early
    // returns below leave an empty dictionary and state None.
    fnd::Dictionary result;
    // The order matters: an acknowledgement starting F1 50 also matches the old-firmware prefix.
    // The start-up reply is looked for anywhere in the hex text, so bytes around it do not hide
    // it.
    if (isSwiperFrame(frame)) {
        result.set("SwitchAPI_isSwiperCommand", true);
    } else if (currReceivedByteStr.find(kStartUpReply) != std::string::npos) {
        result.set("SwitchAPI_isBT0x66StartUpResponse", true);
    } else if (isOldCommandProtocolPrefix(frame)) {
        // An old-firmware frame that fails its check is dropped without a verdict. One that passes
        // is stored as received, with any byte stuffing still in place.
        if (!isValidOldCommandProtocol(frame)) return;
        result.set("SwitchAPI_OldCommandData", copyOf(frame));
        result.set("SwitchAPI_isReceivedOldFirmwareCommand", true);
    } else if (n <= 4) {
        result.set("ChannelValidationError", "ChannelValidationError_Format");
    } else {
        const size_t len = be16(frame, 2);
        if (len + 4 >= n) return;  // incomplete: more bytes are on their way
        // A damaged frame is published with the same ChannelResult state as a good one; the
        // observer has to look for "ChannelValidationError" in the dictionary.
        if (crcOver(frame, 0, len + 4) != frame[len + 4]) {
            result.set("ChannelValidationError", "ChannelValidationError_Crc");
        } else {
            const uint8_t header = frame[0];
            // Header C1 gives isEncrypted and isResend true and channelStatus 1. Block byte 31
            // gives maxBlockIndex 3 and currentBlockIndex 1.
            result.set("firstByte", int(header));
            result.set("isResend", (header & 0x40) != 0);
            result.set("isEncrypted", (header & 0x80) != 0);
            result.set("maxBlockIndex", int(frame[1] >> 4));
            result.set("currentBlockIndex", int(frame[1] & 0x0F));
            result.set("channelStatus", int(header & 0x07));
            result.set("channelDataLength", int(len));
            result.set("channelData", copyOf(frame.subspan(4, len)));
            result.set("wholeReceivedData", copyOf(frame));
        }
    }
    commandDataResultDict = std::move(result);
    TriggerKvo_ValidateFinished(GA_ValidationState_ChannelResult);
}

// For a caller that has given up waiting for the rest of a frame. It publishes ChannelResult like
// the C11 validator, but leaves Debug_ReceivedHexString as it was.
void GA_ValidateSignalResult::reportUnfinishedFrame_C11() {
    currReceivedByteStr.clear();
    commandDataResult.clear();
    SetCmdOrAckValidationState(GA_ValidationState_None);
    commandDataResultDict = fnd::Dictionary{{"ChannelValidationError", "ChannelValidationError_Length"}};
    TriggerKvo_ValidateFinished(GA_ValidationState_ChannelResult);
}

// Repeats the classification order of the C11 validator, so a change to one must be made in the
// other. An incomplete frame is not damaged: it returns false.
bool GA_ValidateSignalResult::isDamagedChannelFrame_C11(fnd::ByteView frame) {
    const size_t n = frame.size();
    if (n <= 4 || isSwiperFrame(frame) || fnd::toHex(frame).find(kStartUpReply) != std::string::npos ||
        isOldCommandProtocolPrefix(frame))
        return false;
    const size_t len = be16(frame, 2);
    return len + 4 < n && crcOver(frame, 0, len + 4) != frame[len + 4];
}

// The 5 is four header bytes plus the CRC-8. A real length is therefore at least 5, and 0 can only
// mean that the header is not complete yet.
int GA_ValidateSignalResult::getExpectedCommandLength_C11(fnd::ByteView frame) {
    if (frame.size() < 4) return 0;
    return int(be16(frame, 2)) + 5;
}

// Looks at the first one or two bytes only. The forms starting with AA are stuffed frames, seen
// before the stuffing is removed. A lone F1 or AA does not match.
bool GA_ValidateSignalResult::isOldCommandProtocolPrefix(fnd::ByteView frame) {
    return startsWith(frame, {0x51}) || startsWith(frame, {0x4E}) || startsWith(frame, {0xF1, 0x50}) ||
           startsWith(frame, {0xAA, 0x51}) || startsWith(frame, {0xAA, 0xF1});
}

// Accepts plain and stuffed frames, since the stuffing is removed first. Only a wrong CRC-8 is
// logged; a wrong length just returns false.
bool GA_ValidateSignalResult::isValidOldCommandProtocol(fnd::ByteView frame) {
    if (frame.empty()) return true;
    const fnd::Bytes plain = removeByteStuffing(frame);
    fnd::ByteView f(plain);
    if (f.size() < 4) return false;
    auto crcMatches = [&](size_t count) {
        if (crcOver(f, 0, count) == f[count]) return true;
        fnd::Log::debug("GA", "GALog_CHS_CGC_11");
        return false;
    };
    if (f[0] == 0xF1) return crcMatches(3);
    const size_t len = be16(f, 2);
    // Two length conventions are accepted. In 51 00 00 02 11 22 CRC the length counts the data
    // only and the CRC-8 is at 2 + 4 = 6. In 51 00 00 03 11 22 CRC it counts the CRC-8 too, which
    // is then at 3 + 3 = 6.
    if (f.size() > len + 4) return crcMatches(len + 4);
    if (f.size() == len + 4 && f[0] == 0x51) return crcMatches(len + 3);
    return false;
}

fnd::Bytes GA_ValidateSignalResult::removeByteStuffing(fnd::ByteView frame) {
    if (frame.empty() || frame[0] != 0xAA) return copyOf(frame);
    fnd::Bytes out;
    out.reserve(frame.size());
    for (size_t i = 0; i < frame.size();) {
        if (frame[i] == 0xCC && i + 1 < frame.size() &&
            (frame[i + 1] == 0xCC || frame[i + 1] == 0xBB || frame[i + 1] == 0xAA)) {
            out.push_back(frame[i + 1]);
            i += 2;
        } else {
            out.push_back(frame[i++]);
        }
    }
    // AA CC BB 01 BB unescapes to AA BB 01 BB and returns BB 01. A shorter result keeps its
    // delimiters, so what addByteStuffing made comes back unchanged only for frames of two bytes
    // or more.
    if (out.size() < 4) return out;
    return fnd::Bytes(out.begin() + 1, out.end() - 1);
}

fnd::Bytes GA_ValidateSignalResult::addByteStuffing(fnd::ByteView frame) {
    fnd::Bytes out;
    // Room for the worst case, in which every byte needs an escape, plus the two delimiters. For
    // 01 AA the result is AA 01 CC AA BB.
    out.reserve(frame.size() * 2 + 2);
    out.push_back(0xAA);
    for (uint8_t b : frame) {
        if (b == 0xAA || b == 0xBB || b == 0xCC) out.push_back(0xCC);
        out.push_back(b);
    }
    out.push_back(0xBB);
    return out;
}

fnd::Bytes GA_ValidateSignalResult::hexStringToBytes(std::string_view text) {
    fnd::Bytes out;
    if (text.size() < 2) return out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = fnd::hexDigitValue(text[i]);
        const int lo = fnd::hexDigitValue(text[i + 1]);
        // A bad first digit makes the whole pair zero, even when the second is valid: "Z1" gives
        // 0x00. Bad pairs still yield a byte, so later bytes keep their positions.
        if (hi < 0) out.push_back(0x00);
        else if (lo < 0) out.push_back(uint8_t(hi));
        else out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace zenta
