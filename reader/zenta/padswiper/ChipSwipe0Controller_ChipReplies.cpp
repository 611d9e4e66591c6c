// The service replies of the older ChipSwipe core: chip power and APDUs (plain, padded, client key-index
// single and batch), PIN and data encryption, contactless power, data exchange and FeliCa, terminal
// settings, and the CAPK and EMV report answers that come in pieces. Runs on "sendAndDecodeThread" inside
// the reply decoder; every read is checked against the reply's length, and PIN blocks, keys and card
// responses are never logged.
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// Stands for both the total and the piece number when a reply has fewer than two bytes. It lies
// outside the range of a byte, and because both get it, such a reply counts as the last piece.
constexpr int kNoPieceNumber = -1000;
// Negative like the value above, so it cannot be mistaken for a piece number read from a byte.
constexpr int kAfterCardData = -10000;

// Hex text of the bytes from `from` to just before `to`; "" when the range is empty or past the end.
std::string hexRange(const fnd::Bytes& data, size_t from, size_t to) {
    // Clamping the end first and then testing for an empty range keeps the subtraction below from
    // wrapping. On a 12-byte reply, the range from 12 gives "".
    to = std::min(to, data.size());
    if (from >= to) return {};
    return GA_DataConversions::nsDataToHexString(fnd::ByteView(data).subspan(from, to - from));
}

// The caller must make sure that `at + 1` is inside the data. The bytes 01 2C give 300.
int bigEndian16(const fnd::Bytes& data, size_t at) { return int(data[at]) << 8 | data[at + 1]; }

}  // namespace

// ===== Chip card, APDUs and encryption =====

void ChipSwipe0Controller::handleChipReply(const Reply& reply, const std::string& record) {
    // `record` matters for the APDU answer 0x79 alone; the other cases read the reply's own bytes.
    const fnd::Bytes& d = reply.data;
    const size_t n = d.size();
    switch (reply.id) {
        case 0x27:
            updateControllerState(1);
            // An empty reply means the chip did not power on, and it is reported as a failure
            // rather than as a length error.
            if (n == 0) {
                scheduleSilentStop();
                return report(
                    [](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnPowerOnIccResult(false, "", "", 0); });
            }
            // Ten bytes of KSN and two of length must be there before they are read. The ATR after
            // them may be empty.
            if (n < 12) return reportLengthMismatch("4");
            // The values are worked out here and captured by copy, because the closure runs later
            // on the main thread.
            return report([ksn = hexRange(d, 0, 10), atr = hexRange(d, 12, n),
                           length = bigEndian16(d, 10)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnPowerOnIccResult(true, ksn, atr, length);
            });
        case 0x29:
            updateControllerState(1);
            // The size is tested before the byte is read, so an empty reply reports a failed
            // power-off.
            return report([ok = n >= 1 && d[0] == 0](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnPowerOffIccResult(ok);
            });
        case 0x79: {
            updateControllerState(1);
            bool padded = false;
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                // The name stays in this list until it is emptied, which powerOnIcc and
                // resetTransactionState do.
                t.ignoreCmdArray.push_back(reply.name);
                padded = t.isSendApduWithPkcs7;
            });
            const fnd::Bytes apdu = GA_DataConversions::hexStringToBytes(record);
            // An empty record passes and is reported below as a failed exchange. Any other needs
            // at least three bytes, two for the leading word and one for the check byte, and a
            // matching check.
            if (!apdu.empty() && (apdu.size() < 3 || !GA_DataConversions::validateSpCrc(apdu)))
                return reportLengthMismatch("7");
            updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currCmdPieceNum = kAfterCardData; });
            const bool ok = !apdu.empty();
            const int word = ok ? bigEndian16(apdu, 0) : 0;
            // Takes what lies between the leading word and the check byte: 00 02 90 00 plus a
            // check byte gives the word 2 and the response "9000".
            const std::string response = ok ? hexRange(apdu, 2, apdu.size() - 1) : std::string();
            // The padded report is chosen by the flag the send method set, or by the top two bits
            // of the word being 10: 0x8002 qualifies, 0xC002 does not. That report does not pass
            // the word on.
            if (padded || (word & 0xC000) == 0x8000)
                return report([ok, response](ChipSwipe0ControllerDelegate& dl) {
                    dl.onChipSwipe0ReturnApduResultWithPkcs7Padding(ok, response);
                });
            return report([ok, response, word](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnApduResult(ok, response, word);
            });
        }
        case 0x77: {
            if (!GA_DataConversions::validateSpCrc(d)) return reportLengthMismatch("77");
            updateControllerState(1);
            // The -1 for an empty reply matches neither kind, so the subtractions from `n` below
            // are reached only with at least one byte.
            const int kind = n >= 1 ? d[0] : -1;
            // A single answer: two leading bytes and the final check byte are cut off.
            if (kind == 0x1B)
                return report([response = hexRange(d, 2, n - 1)](ChipSwipe0ControllerDelegate& dl) {
                    dl.onChipSwipe0ReturnTarvoExchangeApduResult(response);
                });
            if (kind != 0x21) return;
            // A batch element loses its last two bytes, not one. A reply shorter than five bytes
            // gives an empty element, which still counts towards the batch.
            const std::string element = n >= 5 ? hexRange(d, 2, n - 2) : std::string();
            std::optional<fnd::Dictionary> results;
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                ++t.currNumOfReceicedBatch;
                t.batchResponseResultDict.set(std::to_string(t.currKeyOfSentBatch), element);
                if (t.currNumOfReceicedBatch != t.totalNumberOfBatch) return;
                // The results must be copied before the batch values are cleared on the next line.
                // Doing both in the update that counts the last answer leaves no gap between them.
                results = t.batchResponseResultDict;
                t.clearBatchDataTempValue();
            });
            // The next entry of a batch would go out here; this core sends no client key-index APDUs, so
            // no batch is running.
            if (!results) return;
            return report([results = std::move(*results)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnTarvoBatchExchangeApduResult(results);
            });
        }
        case 0x41:
            updateControllerState(1);
            updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
                // The sent command held the PIN and PAN digits. It is wiped before the length
                // check, so a malformed reply clears it too.
                if (t.currCmdID == 0x40) t.wipeCurrCmdData();
            });
            // Exactly ten bytes of KSN and eight of PIN block.
            if (n != 18)
                return triggerCallback_onError(ErrorType_CommError,
                                               "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 41");
            return report([block = hexRange(d, 10, 18), ksn = hexRange(d, 0, 10)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnEncryptPinResult(block, ksn);
            });
        default:
            return;
    }
}

// Drives the encryption transfer: an answer in step is added to the result and triggers the next
// piece. Bytes 0 and 1 are the total and the piece number; in the first answer the KSN comes
// before the data.
void ChipSwipe0Controller::handleEncryptDataReply(const Reply& reply) {
    const fnd::Bytes& d = reply.data;
    const int total = d.size() >= 2 ? d[0] : kNoPieceNumber;
    const int piece = d.size() >= 2 ? d[1] : kNoPieceNumber;
    std::optional<int> next;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        if (piece != t.currSendEncryptDataIndex) return;  // out of step: not part of the result
        // The stored index must move on before sendPiece reads it. The answer to piece 1 of 3
        // raises it to 2, and 2 is sent next.
        next = ++t.currSendEncryptDataIndex;
        if (piece == 1) {
            // Two header bytes and ten of KSN make 12, so data begins with the 13th byte.
            if (d.size() >= 12) t.tempEncryptDataKsn = hexRange(d, 2, 12);
            if (d.size() >= 13) t.tempEncryptDataResult = hexRange(d, 12, d.size());
        } else {
            t.tempEncryptDataResult += hexRange(d, 2, d.size());
        }
    });
    // Sent after the update because sendPiece makes its own. After the last answer the index is
    // past the end of the list, and sendPiece then sends nothing.
    if (next) sendCommand_encryptData(*next);
    if (piece == total) scheduleDelayedReport("performSelector_onReturnEncryptDataResult", 1003);
}

// Runs after the delay and reads what the replies gathered in the scratch record, since a
// scheduled call carries no arguments.
void ChipSwipe0Controller::performSelector_onReturnEncryptDataResult() {
    updateControllerState(1);
    std::string data, ksn;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        data = t.tempEncryptDataResult;
        ksn = t.tempEncryptDataKsn;
    });
    report([data, ksn](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0ReturnEncryptDataResult(data, ksn); });
}

// ===== Contactless and FeliCa =====

void ChipSwipe0Controller::handleContactlessReply(const Reply& reply) {
    constexpr int kReceived = 205, kAnswered0102 = 206, kNoCard = 207;
    const fnd::Bytes& d = reply.data;
    const size_t n = d.size();
    switch (reply.id) {
        case 0x37:
            updateControllerState(1);
            // An answer that does not belong to the power-on command still sets the state, but
            // nothing is reported.
            if (reply.sent != "kCmdSet_PowerOnNfc_0x36") return;
            if (n == 0)
                return report(
                    [](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnPowerOnNfcResult(false, "", 0); });
            // One byte cannot hold the two-byte length. With exactly two, the response is empty.
            if (n == 1) return reportLengthMismatch("5");
            return report([response = hexRange(d, 2, n), length = bigEndian16(d, 0)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnPowerOnNfcResult(true, response, length);
            });
        case 0x39:
            updateControllerState(1);
            // Any content counts as success; only an empty reply is a failure.
            return report(
                [ok = n > 0](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnPowerOffNfcResult(ok); });
        case 0x3B: {
            updateControllerState(1);
            // Scheduled before the checks, so it also happens when the reply is refused.
            scheduleSilentStop();
            int value = kNoCard, length = 0;
            std::string data;
            // A single zero byte is let through and ends as "no card", as does an empty reply.
            if (n == 1 && d[0] != 0) return reportLengthMismatch("3B");
            if (reply.hex == "000102") {
                value = kAnswered0102;
            } else if (n >= 2 && reply.hex != "000101") {
                value = kReceived;
                data = hexRange(d, 2, n);
                length = bigEndian16(d, 0);
            }
            return report([value, data, length](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnNfcDataResult(value, data, length);
            });
        }
        case 0x3D: {
            // The wait ends with this reply, whether or not its check byte matches.
            stopTimerInAllThread();
            // The card data ends in its check byte; a reply without one cannot be checked.
            if (n == 0 || !GA_DataConversions::validateSpCrc(d)) return reportLengthMismatch("3D");
            updateControllerState(1);
            // The compared text includes the check byte because it covers the whole reply. The
            // reported data drops that byte but, unlike the 0x3B answer, keeps the first two.
            const bool none = reply.hex == "000101C5";
            return report([value = none ? kNoCard : kReceived,
                           data = none ? std::string() : hexRange(d, 0, n - 1)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnFelicaCardDataResult(value, data);
            });
        }
        default:
            return;
    }
}

// ===== Terminal settings, CAPK and EMV reports =====

void ChipSwipe0Controller::handleSettingsReply(const Reply& reply) {
    const fnd::Bytes& d = reply.data;
    updateControllerState(1);
    // Status 2 reads as "not found" (189) but updates as 191; anything outside the table is 189.
    auto settingResult = [&](int statusTwo) {
        // An empty reply becomes -1, which is not in the table and so ends as 189.
        const int status = d.empty() ? -1 : d[0];
        return status == 0 ? 188 : status == 1 ? 190 : status == 2 ? statusTwo : 189;
    };
    switch (reply.id) {
        case 0x49:
            // The text after the status byte is empty when the reply is the status alone.
            return report(
                [result = settingResult(189), tag = hexRange(d, 1, d.size())](ChipSwipe0ControllerDelegate& dl) {
                    dl.onChipSwipe0ReturnReadTerminalSettingResult(result, tag);
                });
        case 0x47:
            return report([result = settingResult(191)](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnUpdateTerminalSettingResult(result);
            });
        case 0x67:
            return report([hex = reply.hex](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnCAPKLocation(EmvTlvUtility::CAPKUtility_findCAPKLocationString(hex));
            });
        case 0x69:
            // The reply must be the single byte 00; anything longer counts as a failure.
            return report([ok = reply.hex == "00"](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnUpdateCAPKResult(ok);
            });
        default:
            return;
    }
}

// Collects numbered blocks until one carries the total as its own number, then joins and reports
// them. Unlike the encryption transfer, it sends no request between blocks.
void ChipSwipe0Controller::handleCapkPiecesReply(const Reply& reply) {
    const fnd::Bytes& d = reply.data;
    // Armed at every block and stopped once the last has come.
    armTimer(0, 5.0f);
    // The last two characters of the name identify the reply in the error text. The name needs at
    // least two, since a shorter one would make `substr` throw.
    const std::string idText = reply.name.substr(reply.name.size() - 2);
    const int total = d.size() >= 2 ? d[0] : kNoPieceNumber;
    const int piece = d.size() >= 2 ? d[1] : kNoPieceNumber;
    printDebugMessage(fnd::format("CAPK block: %d/%d", {piece, total}));
    std::optional<std::string> joined;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // Block 1 starts a new transfer, so blocks left from an earlier one must not mix with it.
        if (piece == 1) t.tempCAPKResult.clear();
        // A block with the same number replaces the earlier one.
        if (d.size() >= 3) t.tempCAPKResult.set(fnd::format("CAPKBlock_%d", {piece}), hexRange(d, 2, d.size()));
        if (piece != total) return;
        std::string text;
        // Joins by number, not by order of arrival. If block 2 of 3 is missing, `joined` stays
        // unset and the reply ends as an error.
        for (int k = 1; k <= total; ++k) {
            const fnd::Value* block = t.tempCAPKResult.find(fnd::format("CAPKBlock_%d", {k}));
            if (!block) return;
            text += block->stringValue();
        }
        joined = std::move(text);
    });
    // Needed again because the `return` in the closure above left only the closure.
    if (piece != total) return;
    stopTimerInAllThread();
    updateControllerState(1);
    if (!joined)
        return triggerCallback_onError(ErrorType_CommError,
                                       "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch " + idText);
    // The texts become records on the main thread, inside the report.
    switch (reply.id) {
        case 0x61:
            return report([text = *joined](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnCAPKList(EmvTlvUtility::CAPKUtility_getCAPKListArray(text));
            });
        case 0x65:
            return report([text = *joined](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnCAPKDetail(EmvTlvUtility::CAPKUtility_getCAPKListDetailObject(text));
            });
        case 0x6B:
            return report([text = *joined](ChipSwipe0ControllerDelegate& dl) {
                dl.onChipSwipe0ReturnEmvReportList(EmvTlvUtility::EmvReportUtility_getEmvReportDict(text));
            });
        default:
            // The remaining ids hand the joined text over unparsed.
            return report([text = *joined](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnEmvReport(text); });
    }
}

}  // namespace zenta
