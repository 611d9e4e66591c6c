// Reply decoding of the swipe reader: dispatch by reply name, information, encryption, APDU and generic
// replies, acknowledgements, card data by format id, PIN key events and PIN blocks. Every read is checked
// against the end of the payload; no card data, PIN event or PIN block is ever logged.
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/PadSwiperController.h"

namespace zenta {
namespace {

// Turns one reply of the reader into delegate calls and moves the running command on. The reply id
// is mapped to a name, and DecodeCommandData picks a decoder by it; what acknowledgements, swipe
// errors, card data and PIN keys lead to also depends on the pending command in objCmdTempData_.
// An acknowledgement mostly just opens the next wait, while a final reply stops the session and
// posts its result. A card that needs a PIN is parked in cardDataDictForPinEntry_ until the PIN
// key or PIN block reply completes it. Of the decode error codes, 1 means a checksum mismatch and
// 2 a malformed or unexpected reply.
constexpr char kLogTag[] = "PadSwiper";

std::string upperHex(fnd::ByteView bytes) { return GA_DataConversions::nsDataToHexString(bytes); }
std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char of 0x80 or above can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
// Up to `count` bytes from `at`, ending early at the end of the data.
fnd::ByteView cut(fnd::ByteView data, size_t at, size_t count) {
    // Testing the start first keeps data.size() - at from wrapping around. The result is a view
    // into the caller's bytes, so it must not outlive them; a caller that needs exactly count
    // bytes has to compare the size itself.
    if (at >= data.size()) return {};
    return data.subspan(at, std::min(count, data.size() - at));
}
bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A cut the reader's layout promises but the data cannot give: the reply is malformed.
struct MalformedCardData {};

}  // namespace

// Supplies the engine's copy of the received frame, which the encryption and PIN block decoders
// need because their layout is chosen by byte 1 of the frame, not by the payload.
void PadSwiperController::DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict) {
    DecodeCommandData(cmdID, data, cmdDataDict, engine()->receivedAudioData());
}

void PadSwiperController::DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict,
                                            const fnd::Bytes& rawFrame) {
    const std::string name = getCmdNameByCmdID(cmdID);
    objCmdTempData_.currReceivedCmdName = name;
    // Copied before any decoder runs, since decoding can change currCmdName: deliverCardData, for
    // one, moves it from the swipe to the PIN entry command.
    const std::string pending = objCmdTempData_.currCmdName;
    // Tested before the comparison of cmdID with 0x22 further down, so an id without a name ends
    // here as onError(-1).
    if (name.empty()) {
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onError(-1, "ERROR: NRC"); });
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", "kCmdSet_PadSwiper_EncryptDataWithWK_0x1A"})) {
        decodeEncryptionResult(data, rawFrame);
    } else if (name == "kCmdSet_PadSwiper_ExchangeAPDU_0x1B") {
        // The hex text is built before the session is stopped and captured by value, because the
        // posted call runs only after this method has returned.
        const std::string apdu = upperHex(data);
        stopPadSwiperBySystem();
        post([apdu](PadSwiperControllerDelegate& d) { d.onApduResponseReceived(apdu); });
    } else if (name == "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21") {
        auto& t = objCmdTempData_;
        // Each reply is counted and stored under the key of the command just sent, so the next
        // command may go out only after this. With totalNumberOfBatch at 3, replies 1 and 2 stop
        // the timer and send the next command, and reply 3 delivers the collected dictionary.
        t.currNumOfReceicedBatch += 1;
        t.batchResponseResultDict.set(t.currKeyOfSentBatch.stringValue(), upperHex(data));
        if (t.currNumOfReceicedBatch != t.totalNumberOfBatch) {
            Timer_StopTimer();
            sendOneCommandFromBatch(name);
        } else {
            // Copied out ahead of the stop, so the delivered result does not depend on what the
            // stop does to the temporary data.
            const fnd::Dictionary result = t.batchResponseResultDict;
            stopPadSwiperBySystem();
            post([result](PadSwiperControllerDelegate& d) { d.onBatchApduResponseReceived(result); });
        }
    } else if (cmdID == 0x22) {
        decodeGenericReply(data, cmdDataDict);
    } else if (isOneOf(name, {"kCmdSet_PadSwiper_GetFirmwareVersion_0x00", "kCmdSet_PadSwiper_GetKsn_0x02",
                              "kCmdSet_PadSwiper_GetBatteryVoltage_0x09"})) {
        decodeInformation(name, data);
    } else if (name == "kCmdSet_PadSwiper_Acknowledgement_0xF1") {
        decodeAcknowledgement(data, pending);
    } else if (name == "kCmdSet_CPin_PinKeyResponse_0x98") {
        decodePinKeyResponse(data);
    } else if (name == "kCmdSet_CPin_EpbResult_0x99") {
        decodeEpbResult(data, rawFrame);
    } else if (contains(name, "kFormatID_")) {
        // The format id of card data arrives in the place of a command id, so cmdID is passed on
        // as the format.
        decodeCardDataForDifferentFormatID(cmdID, data);
    } else if (contains(name, "kSwipeError_") &&
               isOneOf(pending, {"kCmdSet_PadSwiper_SwipeMode_Freq", "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07",
                                 "kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C",
                                 "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D",
                                 "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount", "kCmdSet_CPin_SwipeMode_Freq"})) {
        stopPadSwiperBySystem();
        if (name == "kSwipeError_TimeoutError") {
            post([](PadSwiperControllerDelegate& d) { d.onTimeout(); });
        } else {
            // Code 0 stays for swipe errors that are neither a timeout, a communication error nor
            // a CRC error.
            int code = 0;
            if (name == "kSwipeError_CommError") {
                fnd::Log::info(kLogTag, "PadSwiperLog_ERCD_COM");
                code = 2;
            } else if (name == "kSwipeError_CrcError") {
                fnd::Log::info(kLogTag, "PadSwiperLog_ERCD_CRC");
                code = 1;
            }
            post([code](PadSwiperControllerDelegate& d) { d.onDecodeError(code); });
        }
    } else {
        fnd::Log::info(kLogTag, "PadSwiperLog_ERCD_ELS");
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
    }
}

void PadSwiperController::decodeEncryptionResult(const fnd::Bytes& data, const fnd::Bytes& rawFrame) {
    fnd::Dictionary result;
    const size_t l = data.size();
    // Frames with 0xFF in byte 1 are read from the raw frame: byte 3 must have its top bit set,
    // byte 4 gives the length and the data starts at byte 5. Without the flag, or with length 0,
    // encData is reported empty and the call still counts as completed.
    if (rawFrame.size() > 1 && rawFrame[1] == 0xFF) {
        const bool flagged = rawFrame.size() > 4 && (rawFrame[3] & 0x80) && rawFrame[4] != 0;
        result.set("encData", flagged ? upperHex(cut(rawFrame, 5, rawFrame[4])) : "");
    } else if (l == 20 || l == 24) {
        const size_t random = l == 20 ? 4 : 8;
        result.set("randomNumber", upperHex(cut(data, 0, random)));
        result.set("encData", upperHex(cut(data, random, 16)));
    } else if (l >= 32) {
        result.set("ksn", upperHex(cut(data, 0, 16)));
        result.set("encWorkingKey", upperHex(cut(data, 16, 16)));
        result.set("encData", upperHex(cut(data, 32, l - 32)));
    } else {
        fnd::Log::info(kLogTag, "PadSwiperLog_COM_8");
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
        return;
    }
    stopPadSwiperBySystem();
    post([result](PadSwiperControllerDelegate& d) { d.onEncryptDataCompleted(result); });
}

void PadSwiperController::decodeGenericReply(const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict) {
    const std::string setID = cmdDataDict["cmdSetID"].stringValue();
    // Set 0001 ends the session without a delegate call. Ids other than 0001 and 0002 are ignored,
    // leaving timer and state as they are.
    if (setID == "0001") {
        stopPadSwiperBySystem();
        return;
    }
    if (setID != "0002") return;
    fnd::Dictionary result;
    size_t at = 0;
    // Walks tag, length, value entries. A header cut off by the end of the data ends the walk, and
    // the values read before it are still delivered.
    while (at < data.size()) {
        const uint8_t tag = data[at++];
        if (at >= data.size()) break;
        size_t length = data[at++];
        // Length bytes 0x81 and 0x82 announce one or two further length bytes, high byte first: 82
        // 01 10 gives 0x0110, or 272. Other values are the length itself, so 10 means 16 bytes.
        if (length == 0x81 || length == 0x82) {
            const size_t width = length == 0x81 ? 1 : 2;
            if (data.size() - at < width) break;
            length = width == 1 ? data[at] : size_t(data[at]) << 8 | data[at + 1];
            at += width;
        }
        const fnd::ByteView value = cut(data, at, length);
        at += value.size();
        // A value shorter than its stated length is dropped, and only its tag is logged. Since at
        // has then reached the end of the data, continue also ends the loop.
        if (value.size() != length) {
            fnd::Log::info(kLogTag, fnd::format("PadSwiperLog_22_WLEN_%02X", {int(tag)}));
            continue;
        }
        const char* key = tag == 0x07 ? "mac" : tag == 0x06 ? "encData" : tag == 0x02 ? "randomNumber" : "";
        result.set(key, upperHex(value));
    }
    stopPadSwiperBySystem();
    post([result](PadSwiperControllerDelegate& d) { d.onEncryptDataCompleted(result); });
}

void PadSwiperController::decodeInformation(const std::string& replyName, const fnd::Bytes& data) {
    const size_t l = data.size();
    std::string text;
    if (replyName == "kCmdSet_PadSwiper_GetFirmwareVersion_0x00") {
        if (l <= 3) {
            fnd::Log::info(kLogTag, "PadSwiperLog_COM_2");
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
            return;
        }
        // Four bytes give the first three as decimals, so 01 02 03 00 becomes "1.2.3". From nine
        // bytes on, bytes 5 to 8 follow in hex, as in "1.2.3.A1B2C3D4". Lengths of 5 to 8 fit
        // neither pattern and are shown as plain hex.
        if (l == 4) {
            text = fnd::format("%d.%d.%d", {int(data[0]), int(data[1]), int(data[2])});
        } else if (l >= 9) {
            text = fnd::format("%d.%d.%d.%02X%02X%02X%02X",
                               {int(data[0]), int(data[1]), int(data[2]), int(data[5]), int(data[6]), int(data[7]), int(data[8])});
        } else {
            text = upperHex(data);
        }
    } else if (replyName == "kCmdSet_PadSwiper_GetKsn_0x02") {
        text = lower(upperHex(data));
    } else {
        if (l <= 1) {
            fnd::Log::info(kLogTag, "PadSwiperLog_COM_3");
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
            return;
        }
        // The first two bytes are a big-endian number of thousandths: 0F A0 is 4000 and is
        // reported as "4.000".
        text = fnd::format("%.3f", {double(data[0] * 256 + data[1]) / 1000.0});
    }
    // A blocking call gets its answer through blockMode_ResultString instead of the delegate. The
    // text is stored after the stop, so that nothing the stop resets can wipe it.
    if (objCmdTempData_.isBlockingCommunication) {
        stopPadSwiperBySystem();
        objCmdTempData_.blockMode_ResultString = text;
        return;
    }
    // A firmware version that arrives while isGettingProductInfo is set ends the session without a
    // report to the delegate.
    if (replyName == "kCmdSet_PadSwiper_GetFirmwareVersion_0x00" && objCmdTempData_.isGettingProductInfo) {
        stopPadSwiperBySystem();
        return;
    }
    stopPadSwiperBySystem();
    if (replyName == "kCmdSet_PadSwiper_GetFirmwareVersion_0x00") {
        post([text](PadSwiperControllerDelegate& d) { d.onGetFirmwareVersionCompleted(text); });
    } else if (replyName == "kCmdSet_PadSwiper_GetKsn_0x02") {
        post([text](PadSwiperControllerDelegate& d) { d.onGetKsnCompleted(text); });
    } else {
        post([text](PadSwiperControllerDelegate& d) { d.onGetBatteryVoltageCompleted(text); });
    }
}

void PadSwiperController::decodeAcknowledgement(const fnd::Bytes& data, const std::string& pendingCmd) {
    // A reply too short for status and detail is a refusal.
    const uint8_t s = data.size() >= 2 ? data[0] : 0;
    const uint8_t d = data.size() >= 2 ? data[1] : 0;
    // Only status 1 is acceptance. The detail byte does not affect the decision; it shows up only
    // in the encryption error text.
    const bool ok = s == 1;
    // Used when acceptance means that the user must now act. It replaces the wait for the
    // acknowledgement with a longer one that has no resends, because repeating the command would
    // restart a swipe or PIN entry already under way.
    auto waitFor = [this](float seconds, bool swipe) {
        Timer_StartTimerWithMaxResendCount(0, seconds);
        updateControllerState(PadSwiperControllerState_Recording);
        if (swipe) {
            post([](PadSwiperControllerDelegate& dg) { dg.onWaitingForCardSwipe(); });
        } else {
            post([](PadSwiperControllerDelegate& dg) { dg.onWaitingForPinEntry(); });
        }
    };
    // Used when the acknowledgement is to be followed by a further reply without a step the
    // delegate must announce: it only opens a new 17.5 second wait and leaves the controller state
    // as it is.
    auto elseWait = [this] {
        fnd::Log::info(kLogTag, "PadSwiper_ACK_ELS");
        Timer_StartTimerWithMaxResendCount(0, 17.5f);
    };
    // For the key-setting commands the acknowledgement is the final answer, so the timer stops and
    // the state returns to idle. A refusal is reported as onSetMasterKeyCompleted(false), not
    // through onError.
    if (isOneOf(pendingCmd, {"kCmdSet_PadSwiper_SetMasterKey_0x1F", "kCmdSet_PadSwiper_SetKey_0x23", "kCmdSet_SetMasterKey_0x22"})) {
        Timer_StopTimer();
        updateControllerState(PadSwiperControllerState_Idle);
        post([ok](PadSwiperControllerDelegate& dg) { dg.onSetMasterKeyCompleted(ok); });
    } else if (pendingCmd == "kCmdSet_CPin_PinEntryMode_0x10") {
        ok ? waitFor(40.5f, false) : triggerCallback_onError(-9, "ERROR_FAIL_TO_START_PIN_ENTRY");
    } else if (pendingCmd == "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07") {
        ok ? waitFor(17.5f, true) : triggerCallback_onError(-6, "ERROR_INVALID_WORKING_KEYS");
    } else if (isOneOf(pendingCmd, {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C",
                                    "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D"})) {
        ok ? waitFor(17.5f, true) : triggerCallback_onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
    } else if (pendingCmd == "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount") {
        ok ? waitFor(30.5f, true) : triggerCallback_onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
    } else if (pendingCmd == "kCmdSet_CPin_SendPINKeyLocation_0x20") {
        if (ok) return elseWait();
        // Cleared before the error is raised, so that a refused key location no longer counts as
        // waiting for its acknowledgement.
        isWaitingKeyPinAck_ = false;
        triggerCallback_onError(-1, "Ack error");
    } else if (isOneOf(pendingCmd, {"kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", "kCmdSet_PadSwiper_EncryptDataWithWK_0x1A",
                                    "kCmdSet_EncryptData_0x22"})) {
        // Appends status and detail in hex, so a reply of 02 05 ends in "0205". A reply too short
        // to hold both ends in "0000".
        ok ? elseWait() : triggerCallback_onError(-15, fnd::format("ERROR_FAIL_TO_ENCRYPT_DATA - %02X%02X", {int(s), int(d)}));
    } else if (isOneOf(pendingCmd, {"kCmdSet_PadSwiper_ExchangeAPDU_0x1B", "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21"})) {
        ok ? elseWait() : triggerCallback_onError(-14, "ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE");
    } else {
        ok ? elseWait() : triggerCallback_onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
    }
}

// --- Card data ---

void PadSwiperController::decodeCardDataForDifferentFormatID(uint8_t formatID, const fnd::Bytes& signalResult) {
    updateControllerState(PadSwiperControllerState_Decoding);
    // Both calls are posted before decoding starts, so on the main queue the delegate sees the
    // swipe, then the start of decoding, then the outcome, even when the data turns out to be
    // malformed.
    post([](PadSwiperControllerDelegate& d) { d.onCardSwipeDetected(); });
    post([](PadSwiperControllerDelegate& d) { d.onDecodingStart(); });
    // These three formats are unpacked by the engine's packet decoder. The others are cut up by
    // the component table of PadSwiper_FormatProtocol.
    if (formatID == 0x60 || formatID == 0x61 || formatID == 0x65) return decodePacketFormat(formatID, signalResult);
    if (signalResult.empty()) {  // no format byte: nothing to cut
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
        return;
    }
    // decodeLayoutFormat throws before it hands over a card, so a malformed reply leads to this
    // one error and never to a card as well.
    try {
        decodeLayoutFormat(signalResult);
    } catch (const MalformedCardData&) {
        fnd::Log::info(kLogTag, "PadSwiperLog_COM_7");
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
    }
}

void PadSwiperController::decodePacketFormat(uint8_t formatID, const fnd::Bytes& packet) {
    std::optional<fnd::Dictionary> decoded = formatID == 0x65 ? GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(packet)
                                                              : GA_TrackDataPackets::decodeTrackDataPacketFormat(packet, 0);
    // A packet the engine cannot decode is turned into an error entry, so that it takes the same
    // path as the errors the engine names itself. CRCError becomes code 1, anything else code 2.
    if (!decoded) decoded = fnd::Dictionary{{"Error", "UnknownFormat"}};
    if (const auto* error = decoded->find("Error")) {
        stopPadSwiperBySystem();
        if (error->stringValue() == "CRCError") {
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(1); });
        } else {
            fnd::Log::info(kLogTag, "ErrorType_CommError - " + error->stringValue());
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
        }
        return;
    }
    const fnd::Dictionary& engineCard = *decoded;
    fnd::Dictionary card = engineCard;
    // These entries of the engine's dictionary are not passed on as they are. The service code
    // returns below if it is not empty, with a four-character value cut to three, so "2010"
    // becomes "201".
    for (const char* key : {"cardholderName", "track1length", "track2length", "track3length", "serviceCode"}) card.remove(key);
    std::string serviceCode = engineCard["serviceCode"].stringValue();
    if (serviceCode.size() == 4) serviceCode.resize(3);
    if (!serviceCode.empty()) card.set("serviceCode", serviceCode);

    // Format 0x61 discards the engine's fields and builds the card anew from the final message
    // alone.
    if (formatID == 0x61) {
        const std::string finalHex = engineCard["finalMessage"].stringValue();
        const fnd::Bytes m = GA_DataConversions::hexStringToBytes(finalHex);
        if (m.size() < 9) {
            fnd::Log::info(kLogTag, "ErrorType_CommError - FormatID 61 length error.");
            post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
            return;
        }
        // Six length bytes at offsets 3 to 8 describe the fields that start at offset 9: three
        // tracks, random number, KSN and masked PAN. An expiry date of 4 bytes and a MAC of 8
        // follow with fixed sizes.
        const int t1 = m[3], t2 = m[4], t3 = m[5], r = m[6], k = m[7], p = m[8];
        size_t at = 9;
        // Hands out the fields in order, so the calls below must keep the order of the message.
        // The position advances by the full stated length even when cut returns less; past the
        // end, the remaining fields come out empty.
        auto next = [&](size_t n) {
            const fnd::ByteView v = cut(m, at, n);
            at += n;
            return v;
        };
        card = fnd::Dictionary{};
        card.set("formatID", "61");
        card.set("finalMessage", upper(finalHex));
        card.set("track1Length", t1);
        card.set("track2Length", t2);
        card.set("track3Length", t3);
        card.set("encTracks", upperHex(next(size_t(t1 + t2 + t3))));
        card.set("randomNumber", upperHex(next(size_t(r))));
        // At most 36 hex digits, or 18 bytes, of the KSN are reported, though the position moves
        // by its full length.
        card.set("ksn", upperHex(next(size_t(k))).substr(0, 36));
        const fnd::ByteView pan = next(size_t(p));
        card.set("maskedPAN", upper(std::string(pan.begin(), pan.end())));
        const fnd::ByteView expiry = next(4);
        card.set("expiryDate", upper(std::string(expiry.begin(), expiry.end())));
        card.set("mac", upperHex(next(8)));
    }
    // A track 3 length of 255 is reported as 0. The engine may supply the length as text or as a
    // number, and the replacement keeps that type for the delegate.
    if (const auto* t3 = card.find("track3Length"); t3 && t3->stringValue() == "255")
        card.set("track3Length", t3->isText() ? fnd::Value("0") : fnd::Value(0));
    stopPadSwiperBySystem();
    post([card](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(card); });
}

void PadSwiperController::decodeLayoutFormat(const fnd::Bytes& p) {
    const size_t l = p.size();
    // Bytes 1 to L-4 all zero: the reader found no card.
    if (l >= 5 && std::all_of(p.begin() + 1, p.begin() + ptrdiff_t(l - 3), [](uint8_t b) { return b == 0; })) {
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(0); });
        return;
    }
    const int format = p[0];
    const auto& layout = PadSwiper_FormatProtocol::GetArrFormatIdComponentDescAndLength(format);
    size_t total = 0;
    for (const auto& c : layout) total += size_t(c.length);
    // This check is what allows the loop below to take each component without a bounds test of its
    // own. Bytes beyond the layout's total are tolerated and ignored.
    if (total > l) {
        fnd::Log::info(kLogTag, "PadSwiperLog_COM_6");
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
        return;
    }
    std::map<std::string, std::string, std::less<>> v;  // component values by short name
    int checksum = 0, t1 = 0, t2 = 0, t3 = 0, n = 0, ksnLength = 0;
    bool hasPinEntryFlag = false;
    size_t at = 0;
    for (const auto& c : layout) {
        const std::string name(c.name.substr(std::string_view("kFormatPartDesc_").size()));
        const fnd::ByteView bytes(p.data() + at, size_t(c.length));
        at += size_t(c.length);
        // Lengths and checksum are read only from one-byte components, which guarantees that
        // bytes[0] exists.
        if (c.length == 1) {
            if (name == "Checksum") checksum = bytes[0];
            if (name == "Track1Length") t1 = bytes[0];
            if (name == "Track2Length") t2 = bytes[0];
            if (name == "Track3Length") t3 = bytes[0];
            if (name == "LengthOfPan") n = bytes[0];
        }
        if (name == "PinEntryFlag") hasPinEntryFlag = true;
        // Formats 0x41 and 0x47 count only the first 8 bytes of the KSN component, which limits
        // the text cut further down to 16 hex digits.
        if (name == "KSN") ksnLength = (format == 0x41 || format == 0x47) ? 8 : c.length;
        // The bytes after the caret are kept as text. The other components become upper-case hex,
        // so from here on a field of n bytes has 2n characters.
        std::string value = name == "26BytesAfterFirstCaretSymbol" ? std::string(bytes.begin(), bytes.end()) : upperHex(bytes);
        // Swaps the two halves of the date, so "2512" is reported as "1225".
        if (name == "ExpiryDate_YYMM" && value.size() == 4) value = value.substr(2, 2) + value.substr(0, 2);
        v[name] = value;
    }
    // The CRC covers the layout's bytes except the last one. It is compared before any field is
    // interpreted, so a damaged reply yields code 1 and no partial card.
    if (total > 0 && GA_getCRC8_CCITT(fnd::ByteView(p.data(), total - 1)) != uint8_t(checksum)) {
        ResetTimerAndResetTempData();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(1); });
        return;
    }
    auto value = [&](std::string_view name) {
        auto it = v.find(name);
        return it == v.end() ? std::string() : it->second;
    };
    auto has = [&](std::string_view name) { return v.count(name) > 0; };

    std::string maskedPAN;
    // The masked number is rebuilt to n digits. With n at 16, six leading and four trailing digits
    // get 6 X between them, four and four get 8. When the known digits already reach n, no X is
    // added, which also keeps the subtraction from going negative.
    if (n > 0 && has("LengthOfPan")) {
        if (has("First6DigitOfPan") && has("Last4DigitOfPan")) {
            maskedPAN = value("First6DigitOfPan") + std::string(n >= 11 ? size_t(n - 10) : 0, 'X') + value("Last4DigitOfPan");
        } else if (has("First4DigitOfPan") && has("Last4DigitOfPan")) {
            maskedPAN = value("First4DigitOfPan") + std::string(n >= 9 ? size_t(n - 8) : 0, 'X') + value("Last4DigitOfPan");
        } else if (has("PAN")) {
            maskedPAN = value("PAN");
            // Drops what follows the n digits: a number of 15 digits stored in 8 bytes is 16 hex
            // characters, and the last one is cut.
            if (maskedPAN.size() >= size_t(n)) maskedPAN.resize(size_t(n));
        }
    }
    std::string cardHolderName;
    if (const std::string caret = value("26BytesAfterFirstCaretSymbol"); !caret.empty()) {
        cardHolderName = caret;
        if (const size_t i = caret.find('^'); i != std::string::npos) {
            if (i == 0) throw MalformedCardData{};
            if (i > 1) cardHolderName = caret.substr(0, i - 1);
        }
    }
    // Shortens only; a field with fewer digits than asked for is left as it is.
    auto cutTo = [](std::string s, size_t digits) {
        if (s.size() >= digits) s.resize(digits);
        return s;
    };
    // Rounds a byte count up to whole blocks of 8: 37 becomes 40, and 40 stays 40.
    auto roundUp8 = [](int x) { return size_t((x + 7) / 8 * 8); };
    std::string encTrack = lower(value("EncTrack")), encTrack2 = lower(value("EncTrack2")), encTrack3 = lower(value("EncTrack3"));
    // Cuts the field to its encrypted blocks, two track digits to a byte. With t2 = 37 and t3 =
    // 104 that is 19 + 52 = 71 bytes; 4 more are added and 75 is rounded up to 80, or 160 hex
    // digits.
    if (format == 0x41) encTrack = cutTo(encTrack, 2 * size_t(((t3 + 1) / 2 + (t2 + 1) / 2 + 11) / 8 * 8));
    // Here both tracks are packed together before rounding: 37 + 104 digits take 71 bytes, rounded
    // up to 72, or 144 hex digits.
    if (format == 0x43) encTrack = cutTo(encTrack, 2 * size_t((7 + (t2 + t3 + 1) / 2) / 8 * 8));
    if (format == 0x47 || format == 0x55) {
        encTrack2 = cutTo(encTrack2, 2 * roundUp8(t2));
        encTrack3 = cutTo(encTrack3, 2 * roundUp8(t3));
    }
    // A length of 0 or 255 marks a track without data, so the field's content is not reported.
    if (t3 == 0 || t3 == 255) encTrack3.clear();
    if ((format == 0x47 || format == 0x55 || format == 0x64) && (t2 == 0 || t2 == 255)) encTrack2.clear();
    // Format 0x46 takes both fields afresh from the component values and turns their hex into
    // characters. The digit count is forced to be even, since two digits make one character: t2 =
    // 37 gives 40 digits and 20 characters. A count beyond the field is malformed.
    if (format == 0x46) {
        auto text = [](const std::string& field, size_t chars) {
            if (chars > field.size()) throw MalformedCardData{};
            return GA_DataConversions::hexStringToAscii(field.substr(0, chars));
        };
        encTrack2 = text(value("EncTrack2"), size_t(t2 + 3) & ~size_t(1));
        encTrack3 = text(value("EncTrack3"), size_t(t3 + 5) & ~size_t(1));
    }
    const std::string ksn = lower(value("KSN")).substr(0, 2 * size_t(ksnLength));
    std::string expiry = value("ExpiryDate_YYMM");
    // A date of four zeros means that the card gave none, and is reported as empty.
    if (expiry == "0000") expiry.clear();

    // Read before deliverCardData, which may replace the pending command.
    const bool pinSwipe = isOneOf(objCmdTempData_.currCmdName, {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D",
                                                                "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount",
                                                                "kCmdSet_CPin_SwipeMode_Freq"});
    const bool partial = format == 0x51 || format == 0x66;
    fnd::Dictionary card;
    card.set("formatID", value("FormatID"));
    if (format != 0x53) {
        card.set("track1Length", t1);
        card.set("track2Length", t2);
        card.set("track3Length", t3);
        card.set("maskedPAN", maskedPAN);
        card.set("expiryDate", expiry);
        if (format != 0x46 && format != 0x50) {
            if (format == 0x55) card.set("encWorkingKey", value("EncryptedWorkingKey"));
            card.set("cardHolderName", cardHolderName);
        }
    }
    // The PIN fields are present but blank, so a card delivered without a PIN block still has both
    // keys. For a parked card, decodeEpbResult overwrites them.
    if (pinSwipe || partial) {
        card.set("epb", "");
        card.set("ksnForEPB", "");
    }
    if (partial) {
        const std::string track = GA_DataConversions::hexStringToAscii(value("PartialTrack"));
        card.set("partialTrack", track);
        const size_t caret = track.find('^');
        // Replaces the holder name set earlier with the partial track's text up to the first
        // caret. Without a caret, or with one at the very start, the whole text is used.
        card.set("cardHolderName", caret == std::string::npos || caret == 0 ? track : track.substr(0, caret));
    }
    if (format == 0x46 || format == 0x47 || format == 0x55 || format == 0x64) {
        card.set("encTrack2", encTrack2);
        card.set("encTrack3", encTrack3);
    } else if (format == 0x53) {
        card.set("encTracks", value("TrackData"));
    } else if (has("EncTrack")) {
        // When the three track lengths add up to 0, the field holds no track data and is reported
        // empty. Partial formats are exempt and always pass their field on.
        card.set("encTracks", partial || t1 + t2 + t3 > 0 ? encTrack : "");
    }
    if (format != 0x47 && format != 0x53) card.set("ksn", ksn);
    if (format == 0x43 || format == 0x61) card.set("mac", lower(value("MAC")));
    if (format == 0x39 || format == 0x46 || format == 0x50 || format == 0x61 || format == 0x64)
        card.set("randomNumber", lower(value("RandomNumber")));
    // Format 0x64 identifies the reader side by PSAM, terminal and ICC numbers, so the holder name
    // and KSN set above are taken out again.
    if (format == 0x64) {
        card.remove("cardHolderName");
        card.remove("ksn");
        card.set("psamNo", lower(value("PSAM")));
        card.set("terminalNo", lower(value("TerminalNo")));
        card.set("iccNo", lower(value("IccNo")));
    }
    deliverCardData(std::move(card), hasPinEntryFlag, value("PinEntryFlag") == "01");
}

void PadSwiperController::deliverCardData(fnd::Dictionary card, bool hasPinEntryFlag, bool pinEntryFlagIs01) {
    // Drops what an earlier swipe may have parked, so that a later PIN block cannot be joined to
    // the wrong card.
    cardDataDictForPinEntry_.clear();
    const std::string pending = objCmdTempData_.currCmdName;
    if (pending == "kCmdSet_CPin_SwipeMode_Freq") {
        // Only a flag that is present and differs from 01 means that no PIN follows, and the card
        // is delivered at once. A format without the flag goes on to PIN entry just like 01.
        if (hasPinEntryFlag && !pinEntryFlagIs01) {
            stopPadSwiperBySystem();
            post([card](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(card); });
            return;
        }
        cardDataDictForPinEntry_ = std::move(card);
        // The pending command has to change along with the tone: decodePinKeyResponse ignores key
        // events unless a PIN entry command is pending.
        objCmdTempData_.currCmdName = "kCmdSet_CPin_PinEntryMode_Freq";
        engine()->GenerateTone_Frequency(1000, 0.2, *PadSwiper_FormatProtocol::cmdValue("kCmdSet_CPin_PinEntryMode_Freq"), 0.2);
        return;
    }
    // For this command the card is delivered right away and the state becomes idle, without
    // stopPadSwiperBySystem and without parking the card.
    if (pending == "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D") {
        updateControllerState(PadSwiperControllerState_Idle);
        post([card](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(card); });
        return;
    }
    stopPadSwiperBySystem();
    // The change of 255 to 0 applies only to this last path; the two deliveries above pass the
    // track 3 length on as it was read.
    if (const auto* t3 = card.find("track3Length"); isConvertTrack3_255To0_ && t3 && t3->intValue() == 255)
        card.set("track3Length", 0);
    post([card](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(card); });
}

// --- PIN entry ---

void PadSwiperController::decodePinKeyResponse(const fnd::Bytes& data) {
    updateControllerState(PadSwiperControllerState_Recording);
    const std::string pending = objCmdTempData_.currCmdName;
    // Key events outside PIN entry are dropped without a report, though the state has already been
    // set to recording.
    if (!isOneOf(pending, {"kCmdSet_CPin_PinEntryMode_0x10", "kCmdSet_CPin_PinEntryMode_Freq",
                           "kCmdSet_CPin_SendPINKeyLocation_0x20"}))
        return;
    auto report = [this](int code) { post([code](PadSwiperControllerDelegate& d) { d.onPinEntryDetected(code); }); };
    // An empty reply is given 0x100, a value no byte can have, so it fails the comparisons below
    // and ends as decode error 2.
    const int k = data.empty() ? 0x100 : data[0];
    // Codes below 0x0B are all reported as event 0, so the delegate learns that a key was pressed
    // but not which one. Like 0x0B and 0x0F, they leave the running timer alone.
    if (k < 0x0B) {
        report(0);
    } else if (k == 0x0B) {
        report(1);
    } else if (k == 0x0C) {
        stopPadSwiperBySystem();
        report(2);
    } else if (k == 0x0D) {
        // The session stays open for a further reply, but the wait is cut to 2 seconds.
        Timer_StartTimerWithMaxResendCount(0, 2.0f);
        report(4);
    } else if (k == 0x0E) {
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onTimeout(); });
    } else if (k == 0x0F) {
        report(3);
    } else if (k == 0x10) {
        // The parked card is taken out, which also empties the member, before the session is
        // stopped. It is delivered after event 5, without a PIN block. Under command 0x10 the PIN
        // entry was started on its own, so there is no card to deliver.
        const fnd::Dictionary parked = std::exchange(cardDataDictForPinEntry_, {});
        stopPadSwiperBySystem();
        report(5);
        if (pending != "kCmdSet_CPin_PinEntryMode_0x10")
            post([parked](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(parked); });
    } else if (k == 0x11) {
        stopPadSwiperBySystem();
        report(6);
    } else {
        fnd::Log::info(kLogTag, "PadSwiperLog_COM_4");
        stopPadSwiperBySystem();
        post([](PadSwiperControllerDelegate& d) { d.onDecodeError(2); });
    }
}

void PadSwiperController::decodeEpbResult(const fnd::Bytes& data, const fnd::Bytes& rawFrame) {
    Timer_StopTimer();
    // Byte 1 of the raw frame selects the layout; -1 stands for a frame too short to have one and
    // matches none of the branches.
    const int layout = rawFrame.size() > 1 ? rawFrame[1] : -1;
    std::string ksn, epb, randomNumber, workingKey;
    std::optional<int> pinLength;
    auto hex = [](fnd::ByteView b) { return lower(upperHex(b)); };
    // Fixed offsets: 10 bytes of KSN, then 8 of PIN block. Layout 0x1B adds 8 bytes of random
    // number and, if the payload has a 27th byte, the PIN length.
    if (layout == 0x12 || layout == 0x1B) {
        ksn = hex(cut(data, 0, 10));
        epb = hex(cut(data, 10, 8));
        if (layout == 0x1B) {
            randomNumber = hex(cut(data, 18, 8));
            if (data.size() > 26) pinLength = data[26];
        }
    } else if (layout == 0xFF) {
        // An empty payload fails from the start, which also keeps take from computing 0 - 1 on an
        // unsigned size.
        bool fits = !data.empty();
        size_t at = 1;
        // n bytes at the walk's position, or nothing (and the walk fails) when they run past the payload.
        auto take = [&](size_t n) -> fnd::ByteView {
            if (!fits || data.size() - at < n) {
                fits = false;
                return {};
            }
            const fnd::ByteView v(data.data() + at, n);
            at += n;
            return v;
        };
        // The first byte flags the fields that follow, in the fixed order 0x80, 0x40, 0x20, 0x10.
        // With C0 0A, 10 bytes of KSN come next and then 8 of PIN block, 20 bytes in total.
        // Reading them in another order would shift the fields that follow.
        const uint8_t f = data.empty() ? 0 : data[0];
        if (f & 0x80) {
            const auto n = take(1);
            if (fits) ksn = hex(take(n[0]));
        }
        if (f & 0x40) epb = hex(take(8));
        if (f & 0x20) {
            // Two bytes of head give the kind and length of the value: kind 1 is the working key,
            // kind 0 the random number. A value of another kind is consumed but not reported,
            // which keeps the walk in step.
            const auto head = take(2);
            if (fits) {
                const auto value = take(head[1]);
                if (head[0] == 1) workingKey = hex(value);
                if (head[0] == 0) randomNumber = hex(value);
            }
        }
        if (f & 0x10) {
            const auto length = take(1);
            if (fits) pinLength = length[0];
        }
        // One field that does not fit rejects the whole reply before anything is merged into the
        // card.
        if (!fits) {
            stopPadSwiperBySystem();
            post([](PadSwiperControllerDelegate& d) { d.onError(-1, "ERROR - Invalid Data 99"); });
            return;
        }
    }
    // The fields are merged into the parked card, replacing its blank PIN entries; a random number
    // in this reply also replaces the card's own. If nothing was parked, the result holds the PIN
    // fields alone.
    cardDataDictForPinEntry_.set("ksnForEPB", ksn);
    cardDataDictForPinEntry_.set("epb", epb);
    if (!randomNumber.empty()) cardDataDictForPinEntry_.set("randomNumber", randomNumber);
    if (!workingKey.empty()) cardDataDictForPinEntry_.set("encWorkingKeyForEPB", workingKey);
    // pinLength is optional so that a stated length of 0 is still reported, while a reply without
    // the field leaves the key out.
    if (pinLength) cardDataDictForPinEntry_.set("pinLength", *pinLength);
    // Moves the card out and leaves the member empty, so that it cannot be delivered a second time
    // by a later PIN event.
    const fnd::Dictionary completed = std::exchange(cardDataDictForPinEntry_, {});
    stopPadSwiperBySystem();
    post([](PadSwiperControllerDelegate& d) { d.onEPBDetected(); });
    post([completed](PadSwiperControllerDelegate& d) { d.onDecodeCompleted(completed); });
}

}  // namespace zenta
