// The receive path: what each frame from the reader is (start-up notice, old-firmware answer, swiper,
// link ACK or NACK, one block of a longer reply, a whole reply), block reassembly with its ACKs and NACKs,
// the check of the API command frame and the early notices of a long EMV data reply.
#include <cassert>
#include <cstdio>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RealtimeCheck.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr char kInit0x50[] = "HostCmd_Init_0x50";
constexpr char kPresenceProbe[] = "HostCmd_IsDeviceHere_Freq_9000and5000";
constexpr char kOldChipSwipe[] = "ProductID_OldFW_ChipSwipe";
constexpr char kOldZazuDad[] = "ProductID_OldFW_ZazuDad";
// The fifth refusal in a row ends the command. A frame that carries data sets the count back to
// zero.
constexpr int kMaxNacksInARow = 5;
// Up to four unreadable frames are each answered with another init; the fifth gives up on
// identifying the reader.
constexpr int kMaxInvalidFramesWhileIdentifying = 4;

// The bytes 0x02 and 0x48 give "0248". Each argument is one byte, so the text has four digits and
// fits the buffer with its terminator.
std::string hexPair(uint8_t a, uint8_t b) {
    char out[8];
    std::snprintf(out, sizeof out, "%02X%02X", a, b);
    return out;
}

// A value that holds no bytes gives an empty array, so callers can test the size without checking
// the type first.
fnd::Bytes bytesOf(const fnd::Value& v) {
    const fnd::Bytes* b = v.bytes();
    return b ? *b : fnd::Bytes();
}

}  // namespace

// --- Small readers ---

std::string EmvDeviceController::getCommandIdBeforeReceivedAllBlocks(const fnd::Bytes& data) const {
    // This reads the whole link frame, where the API command starts four bytes in.
    // validateChannelData finds the same id at offset 0 because it gets the payload without that
    // lead.
    return data.size() < 6 ? std::string() : hexPair(data[4], data[5]);
}

std::string EmvDeviceController::getFirstTagIdBeforeReceivedAllBlocks(const fnd::Bytes& data) const {
    // Nine is the four leading link bytes plus the five bytes of id, status and length, so this is
    // the start of the command's data. It holds for the first block only, as later blocks carry no
    // command header.
    return data.size() < 11 ? std::string() : hexPair(data[9], data[10]);
}

void EmvDeviceController::setLogChannelCommand(bool isLog) {
    cmdTempData()->setDeviceProductDictWithKey(kKey_deviceProductDict_IsLogChannelCommand, isLog);
}

std::string EmvDeviceController::getCurrentTimeString() const {
    const fnd::Date now = fnd::Clock::date();
    const double seconds = now.secondsSince1970;
    const long long ms = static_cast<long long>(seconds * 1000.0);
    char out[16];
    // Hours are left out, so the text starts again each hour: 3,661,005 ms gives 61 minutes, 1
    // second and 5 ms, written as "01:01.005".
    std::snprintf(out, sizeof out, "%02lld:%02lld.%03lld", (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
    return out;
}

// --- Receiving a frame ---

void EmvDeviceController::onDataReceived(const fnd::Dictionary& result) {
    // The tests below run in a fixed order and the first that settles a frame returns: swiper,
    // start-up notice, old firmware, damaged frame, link ACK or NACK, block, whole reply. The
    // command's timer keeps running until a branch stops it, so an early return leaves the pending
    // command waiting.
    assert(!fnd::inRealtimeScope());
    // The reader answers: whatever was being written has gone out.
    isWritingCommand_ = false;
    auto data = cmdTempData();
    const std::string pending = data->allCommandData("apiCommandName").stringValue();
    // With no command pending, the frame is dropped without an acknowledgement.
    if (pending.empty()) return;

    if (result["SwitchAPI_isSwiperCommand"].boolValue() &&
        data->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue() == kPresenceProbe) {
        // The core is reset before the report, so the callback finds it already cleared. The
        // answer is "no device here", with "Swiper" as the reason.
        resetEmvDeviceController(true);
        if (data->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue() == "isDeviceHere")
            data->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
        PS_onReturnDeviceHere(fnd::Dictionary{{kKey_Wrapper_BoolStatus1, false}, {kKey_Wrapper_StringData1, "Swiper"}});
        return;
    }

    if (result["SwitchAPI_isBT0x66StartUpResponse"].boolValue()) {
        // The flag is set before the init goes out, because it decides how an old-firmware answer
        // to that init is treated below.
        data->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, true);
        init0x50(false, "init0x50 1");
        return;
    }

    const fnd::Bytes channelData = bytesOf(result["channelData"]);
    // Such a frame is passed over before the timer is touched, so the wait for the real reply goes
    // on unchanged.
    if (channelData.size() >= 2 && channelData[0] == 0x00 && channelData[1] == 0x10) return;

    const bool initPending = pending == kInit0x50;
    const bool old = result["SwitchAPI_isReceivedOldFirmwareCommand"].boolValue();
    auto setProduct = [&](const char* productID) {
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, productID);
    };
    // This is the old-firmware answer to an init that was sent because of a start-up notice.
    // Unlike the general case below, it resumes no earlier command.
    if (initPending && old && data->allCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001).boolValue()) {
        // Clearing the flag sends a later old-firmware answer through the general case instead of
        // this one.
        data->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, fnd::Value());
        stopTimerInAllThread();
        auto e = engine();
        if (e->isConnectedBTv2DeviceWithProtocolOfZENTA()) {
            switchToZazuDad0_BTv2();
            setProduct(kOldZazuDad);
            return;
        }
        switchToZazuDad0_BTv4();
        setProduct(kOldZazuDad);
        const std::string received = fnd::toHex(bytesOf(result["SwitchAPI_OldCommandData"]));
        if (received.find("AAF150F1") != std::string::npos) {
            // The connection is reported even when the engine has no peripheral to give; the
            // record is then empty.
            fnd::Dictionary record;
            if (auto peripheral = e->getConnectedPeripheral()) record.set(kKey_Wrapper_NSObject, peripheral);
            PS_onBTv4Connected(std::move(record));
        }
        return;
    }
    if (old) {
        auto mode = commModeController();
        if (mode->isAudioMode()) {
            // Over audio an old-firmware answer counts only while the init is pending; at other
            // times it is ignored.
            if (!initPending) return;
            stopTimerInAllThread();
            switchToChipSwipe0();
            // The product id must be set before the earlier command is resumed, since
            // getApiCoreFormat reads it to choose the core.
            setProduct(kOldChipSwipe);
            continuePreviousCommandAfterInit("DetectOldCmd Audio");
            // An amount set beforehand is given to the newly selected core, but only if it is a
            // non-empty dictionary.
            const fnd::Value preset = data->amountData(kKey_AmountDataDict_PresetAmountDict);
            if (const fnd::Dictionary* amount = preset.dictionary(); amount && !amount->empty()) setAmount(*amount);
            return;
        }
        if (mode->isBTv2Mode() || mode->isBTv4Mode()) {
            stopTimerInAllThread();
            const bool v2 = mode->isBTv2Mode();
            if (v2) switchToZazuDad0_BTv2();
            else switchToZazuDad0_BTv4();
            setProduct(kOldZazuDad);
            // Outside an init the core still switches to the old product, but there is no
            // held-back command to resume.
            if (initPending) continuePreviousCommandAfterInit(v2 ? "DetectOldCmd BTv2" : "DetectOldCmd BTv4");
            return;
        }
    }

    if (pending == "kCmdSet_BluetoothStartUp_0x55") updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);

    const std::string channelError = result["ChannelValidationError"].stringValue();
    if (!channelError.empty()) {
        // A damaged frame during the init is ignored, and the init's own timer decides what
        // happens next.
        if (initPending) return;
        // With the previous payload forgotten, the reader's resend is not marked as equal to an
        // earlier one.
        data->setAllCommandData(kKey_AllCommandData_PreviousChannelData, fnd::Bytes());
        // A frame that fails its check is no reply: the command's timer goes on, so a reader whose replies
        // keep arriving damaged or cut short ends in the command's time-out as one that does not answer,
        // instead of leaving the core waiting for good.
        if (channelError == "ChannelValidationError_Crc") generateChannelAck(1, 0, 0, "Ch.Err CRC");
        else if (channelError == "ChannelValidationError_Length") generateChannelAck(2, 0, 0, "Ch.Err Length");
        else generateChannelAck(2, 0, 0, "Ch.Err Format");
        awaitReplyAfterDamagedFrame();
        return;
    }

    // From here on the frame has passed its link check, so the command's timer ends. A reply with
    // further blocks to come starts a shorter one below.
    stopTimerInAllThread();
    // Block indexes use four bits, so they run from 0 to 15 and a reply has at most 16 blocks.
    const int cur = result["currentBlockIndex"].intValue() & 0x0F;
    const int max = result["maxBlockIndex"].intValue() & 0x0F;
    const int length = result["channelDataLength"].intValue();
    const int status = result["channelStatus"].intValue();
    const bool resend = result["isResend"].boolValue();

    // An empty frame with status 0 acknowledges a block of our command. With cur 0 and max 2 block
    // 1 goes out next; with cur 2 the command is fully sent.
    if (length == 0 && status == 0) {
        if (cur < max) genericSendBlockCommand(cur + 1);
        else updateControllerState(EmvDeviceControllerState_Idle);
        return;
    }
    if (length == 0) {
        const int nacks = data->continuousNackCounter() + 1;
        data->setContinuousNackCounter(nacks);
        if (nacks >= kMaxNacksInARow) {
            // The count is cleared before the error is reported, so the next command starts with
            // its full allowance.
            data->setContinuousNackCounter(0);
            ResetTimerAndResetTempData();
            stopTimerInAllThread();
            reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError - DeviceNoRespond (ERROR N5)");
            return;
        }
        // Status 6 names the block the reader wants, just as our own code 6 does below, so only
        // that block is sent again. Other refusals repeat the command.
        if (status == 6) genericSendBlockCommand(cur);
        else GenerateCommand(true, true, true);
        return;
    }

    data->setContinuousNackCounter(0);
    const fnd::Bytes wholeFrame = bytesOf(result["wholeReceivedData"]);
    fnd::Bytes payload = channelData;
    // max is the index of the last block, not a count: 0 means a reply in a single frame, 2 means
    // three blocks.
    if (max >= 1) {
        data->setAllReceivedData("maxBlockIndex", max);
        data->setAllReceivedData(std::to_string(cur), channelData);
        // Starting from -1 makes block 0 the one expected first.
        if (data->allReceivedData("currMaxReceivedIndex").isNil()) data->setAllReceivedData("currMaxReceivedIndex", -1);
        const int last = data->allReceivedData("currMaxReceivedIndex").intValue();
        // With last at 1, a second block 1 is only acknowledged again, so that the reader can move
        // on.
        if (last >= cur) {
            generateChannelAck(0, cur, max, "Received duplicated block");
            return;
        }
        // With last at 1 and block 3 arriving, code 6 asks for block 2.
        if (cur != last + 1) {
            generateChannelAck(6, last + 1, max, "BlockIndexError");
            return;
        }
        data->setAllReceivedData("currMaxReceivedIndex", cur);
        generateChannelAck(0, cur, max, "");
        if (cur != max) {
            TriggerCallback_onDetectedLargeTlvData(wholeFrame, cur);
            startNewTimer(2.0, 4, true, "Waiting Next Block");
            return;
        }
        // The index goes back to -1 before the blocks are joined, so the next long reply starts at
        // block 0 again.
        data->setAllReceivedData("currMaxReceivedIndex", -1);
        payload.clear();
        // Blocks were accepted strictly in order, so when cur equals max each index from 0 to cur
        // is stored and the join has no gaps.
        for (int i = 0; i <= cur; ++i) {
            const fnd::Bytes block = bytesOf(data->allReceivedData(std::to_string(i)));
            payload.insert(payload.end(), block.begin(), block.end());
        }
    }

    fnd::Dictionary v = validateChannelData(payload);
    if (v.contains("apiCommandID")) {
        updateControllerState(EmvDeviceControllerState_Idle);
        // For a reply in one frame this is where the early notice is raised. At the end of a
        // longer reply cur is above 0 and the call returns at once, its first block having been
        // examined on arrival.
        TriggerCallback_onDetectedLargeTlvData(wholeFrame, cur);
        v.set("isResendFromFw", resend);
        decodeTlvCommandFormat(v);
        return;
    }
    // Before the reader is identified, an invalid frame leads to another init rather than an
    // error. Once a product is known, the refusal itself is handled further down.
    if (isUnknownProduct()) {
        if (pending != kInit0x50) return;
        const int invalid = data->receivedInvalidCommandCounter() + 1;
        data->setReceivedInvalidCommandCounter(invalid);
        if (invalid <= kMaxInvalidFramesWhileIdentifying) {
            init0x50(false, "init0x50 2");
            return;
        }
        data->setReceivedInvalidCommandCounter(0);
        resetEmvDeviceController(true);
        reportError(GlobalEmvEnum::ErrorType_CommError,
                    "EmvDeviceErrorType_CommError - DeviceNoRespond (Unknown command format)");
        return;
    }
    const std::string refusal = v["ApiCmdValidationError"].stringValue();
    if (refusal == "ApiCmdValidationError_Length" || refusal == "ApiCmdValidationError_Crc") {
        updateControllerState(EmvDeviceControllerState_Idle);
        reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError - " + refusal);
    } else if (refusal == "ApiCmdValidationError_StopAction") {
        // validateChannelData has already reported the cause of this refusal, so only the state is
        // left to set.
        updateControllerState(EmvDeviceControllerState_Idle);
    }
}

// A damaged frame over Bluetooth is the reader speaking (the radio link checks its own packets; no noise makes one):
// whatever the core waited for, a person's step at the reader included, has happened, and its readable message
// follows within the reader's resends for the NACK. A longer wait (the amount shown, the PIN on the keypad) or none
// at all is cut to a command's wait, whose end is then the reader not answering.
void EmvDeviceController::awaitReplyAfterDamagedFrame() {
    auto mode = commModeController();
    // On other links, audio included, the timer is left as it is.
    if (!mode->isBTv4Mode() && !mode->isBTv2Mode()) return;
    auto data = cmdTempData();
    const fnd::Dictionary timer = data->timerInfoDict();
    const fnd::Value* wait = timer.find("TimerDict_maxSecondToWait");
    if (timerRunning_.load() && wait) {
        // The timer record keeps its start as a plain tick count, which has to be turned back into
        // a time point before subtracting.
        const fnd::TimePoint start{fnd::Duration(timer["TimerDict_TimerStartTime"].integerValue())};
        const double left = wait->doubleValue() - fnd::toSeconds(fnd::Clock::now() - start);
        // A wait that is already short enough is kept, not restarted. Otherwise a stream of
        // damaged frames would push the end back each time and the time-out would never come.
        if (left <= kDamagedReplyWaitSeconds) return;
    }
    startNewTimer(kDamagedReplyWaitSeconds, 0, false, kDamagedReplyWait);
}

// --- The API command frame ---

fnd::Dictionary EmvDeviceController::validateChannelData(const fnd::Bytes& d) {
    // The result has one of two shapes: a command with "apiCommandID", or a refusal with
    // "ApiCmdValidationError". The caller tells them apart by the first key.
    auto refuse = [](const char* why) { return fnd::Dictionary{{"ApiCmdValidationError", why}}; };
    // The smallest frame has two bytes of id, one of status, two of length, no data and one of
    // CRC.
    if (d.size() < 6) return refuse("ApiCmdValidationError_Length");
    auto data = cmdTempData();
    // The comparison must come before the new payload is stored, or it would always be equal.
    const bool same = bytesOf(data->allCommandData(kKey_AllCommandData_PreviousChannelData)) == d;
    data->setAllCommandData(kKey_AllCommandData_PreviousChannelData, d);

    const std::string id = hexPair(d[0], d[1]);
    // One byte carries two things: the low four bits are the status, the top two the battery
    // level. 0x4B gives status 11 and battery 1.
    const int status = d[2] & 0x0F;
    switch (status) {
        case 0:
        case 15:
            break;
        case 10:
            reportError(GlobalEmvEnum::ErrorType_CommError, "ErrorType_CommError: Invalid session.");
            return refuse("ApiCmdValidationError_StopAction");
        case 11:
            // For this id the status is part of a normal reply, so it goes on to the decoder
            // instead of ending as an error. The same holds for status 13.
            if (id == "002B") break;
            EmvDeviceReports::reportAfterDelay(*this, "PS_onError:", &EmvDeviceController::PS_onError,
                                               makeErrorRecord(GlobalEmvEnum::ErrorType_DeviceBusy, "ErrorType_DeviceBusy"),
                                               0.0);
            return refuse("ApiCmdValidationError_StopAction");
        case 12:
            reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Data value not support");
            return refuse("ApiCmdValidationError_StopAction");
        case 13:
            if (id == "002B") break;
            reportError(GlobalEmvEnum::ErrorType_CommandNotAvailable, "ErrorType_CommandNotAvailable: Command not available.");
            return refuse("ApiCmdValidationError_StopAction");
        default:
            // While the product is unknown the odd status is not reported; onDataReceived counts
            // the frame as invalid and repeats the init.
            if (!isUnknownProduct())
                reportError(GlobalEmvEnum::ErrorType_InvalidInput,
                            "ErrorType_InvalidInput: Unknown Status 01. Please update API.");
            return refuse("ApiCmdValidationError_StopAction");
    }

    const int battery = d[2] >> 6;
    // Level 1 only raises a notice and the reply is still used; level 2 raises it and drops the
    // reply. Levels 0 and 3 pass without a notice.
    if (battery == 1 || battery == 2) {
        PS_onBatteryLow(fnd::Dictionary{{kKey_Wrapper_CallbackName, "onBatteryLow"}, {kKey_Wrapper_EnumValue1, battery == 1 ? 31 : 32}});
        if (battery == 2) return refuse("ApiCmdValidationError_StopAction");
    }

    // The length is stored high byte first and counts the data alone. Bytes 0x01 and 0x04 give
    // 260, so the frame must be exactly 266 bytes long.
    const int length = (int(d[3]) << 8) | d[4];
    if (!GA_DataConversions::isValidSubstringRange(int(d.size()), 5, length) || d.size() != size_t(length) + 6)
        return refuse("ApiCmdValidationError_Length");
    // The last byte is the CRC of everything before it, id, status and length included.
    if (GA_DataConversions::CalculateCrc8(fnd::ByteView(d.data(), d.size() - 1)) != d.back())
        return refuse("ApiCmdValidationError_Crc");
    // A repeat of the previous payload is not refused here, only marked, which leaves the decision
    // to the decoder.
    return fnd::Dictionary{{"apiCommandID", id},
                           {"apiCommandData", fnd::Bytes(d.begin() + 5, d.begin() + 5 + length)},
                           {"isEqualToPreviousChannelData", same}};
}

// --- Early notice of a long EMV data reply ---

void EmvDeviceController::TriggerCallback_onDetectedLargeTlvData(const fnd::Bytes& wholeReceivedData, int currentBlockIndex) {
    // Only block 0 holds the command id and the first tag, so later blocks have nothing to look
    // up.
    if (currentBlockIndex != 0) return;
    if (getCommandNameByCommandID(getCommandIdBeforeReceivedAllBlocks(wholeReceivedData)) != "DeviceCmd_LargeEmvData_0x0248")
        return;
    const std::string tag = getFirstTagIdBeforeReceivedAllBlocks(wholeReceivedData);
    struct Notice {
        const char* tag;
        const char* name;
        void (EmvDeviceController::*report)(fnd::Dictionary);
    };
    // Each name doubles as the key of the flag that limits its notice to one.
    static constexpr Notice kNotices[] = {
        {"DF3B", "PS_onOnlineProcessDataDetected", &EmvDeviceController::PS_onOnlineProcessDataDetected},
        {"DF3C", "PS_onBatchDataDetected", &EmvDeviceController::PS_onBatchDataDetected},
        {"DF3D", "PS_onReversalDataDetected", &EmvDeviceController::PS_onReversalDataDetected},
    };
    for (const auto& n : kNotices) {
        if (tag != n.tag) continue;
        auto data = cmdTempData();
        if (data->oneTimeCallbackData(n.name).boolValue()) return;
        // The flag is set before the callback runs, so the same notice is not raised again while
        // the flag stands, even if the reader sends the reply a second time.
        data->setOneTimeCallbackData(n.name, true);
        (this->*n.report)(fnd::Dictionary());
        return;
    }
}

}  // namespace zenta
