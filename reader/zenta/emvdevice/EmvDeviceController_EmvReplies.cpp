// Reply handlers of the card and EMV transaction exchanges: waiting for a card, the check-card result with
// its card data, the reader's requests during EMV (amount, time, application, PIN, ID, confirmation,
// display texts), the online request, batch and reversal data and the transaction result. Card data, the
// online request and PIN blocks only travel in callback records; nothing here logs them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"

namespace zenta {

namespace {

using DC = GA_DataConversions;
using C = EmvDeviceController;
// Default wait before a queued report, used by every handler here except the 0x0101 one, which
// passes 0.0.
constexpr double kReportDelay = 0.12;
// Same number as status code 1 in pinEntryStatus. The PIN handlers also fall back to it when a
// status is unknown.
constexpr int kPinResult_Bypassed = 176;
// Starting value in the transaction result handler, so a message with no DF2A, or with a code
// outside its table, is reported as this result.
constexpr int kTransactionResult_Terminated = 73;
// The reader's PIN wait when the transaction gave none.
constexpr int kReaderPinEntrySeconds = 120;
// How long the reader takes at most for the message it sends of its own accord once its keypad's PIN is in (the
// online request, or the end of the transaction): as long as the start of the transaction may take, three tries
// of three seconds.
constexpr double kReaderGoesOnSeconds = 9.0;

// Gives null when the tag is absent, which lets handlers tell a missing tag from an empty one.
// text() below merges the two cases into an empty string.
const fnd::Value* tag(const fnd::Dictionary& tlv, const char* name) { return tlv.find(name); }
std::string text(const fnd::Dictionary& tlv, const char* name) {
    const fnd::Value* v = tlv.find(name);
    return v ? v->stringValue() : std::string();
}

// The selector text and the member pointer must name the same report, and nothing here checks that
// they agree. The record is moved on, so a caller that still needs its own copy has to pass it by
// value, as the check-card handler does for its PIN report.
void later(C& core, const char* selector, EmvDeviceReports::Report report, fnd::Dictionary record,
           double seconds = kReportDelay) {
    EmvDeviceReports::reportAfterDelay(core, selector, report, std::move(record), seconds);
}

void laterError(C& core, int value, const std::string& message) {
    later(core, "PS_onError:", &C::PS_onError, makeErrorRecord(value, message));
}

// Check-card mode code to its GlobalEmvEnum value.
int checkCardMode(const std::string& code) {
    // The code is read as hex. The result is not the code itself: "05" gives 200, "06" gives 203
    // and "07" gives 201. An unknown code is treated as swipe or insert, the same value the 0x0101
    // handler uses when the tag is missing.
    switch (DC::hexStringToInt(code)) {
        case 1: return GlobalEmvEnum::CheckCardMode_Swipe;
        case 2: return GlobalEmvEnum::CheckCardMode_Insert;
        case 3: return GlobalEmvEnum::CheckCardMode_SwipeOrInsert;
        case 4: return GlobalEmvEnum::CheckCardMode_Tap;
        case 5: return 200;
        case 6: return 203;
        case 7: return 201;
        default: return GlobalEmvEnum::CheckCardMode_SwipeOrInsert;
    }
}

// PIN-entry status 0 to 6; nothing for any other code.
std::optional<int> pinEntryStatus(uint32_t code) {
    // The position in the table is the code. The values skip 180, so code 4 gives 179 but code 5
    // gives 181, and adding 175 to the code would be wrong from 5 on.
    static constexpr int kStatus[] = {175, 176, 177, 178, 179, 181, 182};
    // The code is unsigned, so this one comparison covers the whole range. Code 7 yields nothing
    // here; the 0x0106 handler deals with it before asking.
    if (code < std::size(kStatus)) return kStatus[code];
    return std::nullopt;
}

// Display message of a DF0D code; nothing for the codes that show nothing.
std::optional<int> displayMessage(const fnd::Value* code) {
    // A message without the tag still shows something: 113, the same message as code 14.
    if (!code) return 113;
    const uint32_t c = DC::hexStringToInt(code->stringValue());
    // Three runs of codes map by a fixed offset: 1 to 13 give 100 to 112, 17 to 26 give 116 to
    // 125, and 37 to 40 give 132 to 135. The switch below holds the codes that break the pattern,
    // for instance 16 and 36, which both give 115. Codes 0, 28 to 30 and those above 40 yield
    // nothing.
    if (c >= 1 && c <= 13) return int(99 + c);
    if (c >= 17 && c <= 26) return int(99 + c);
    if (c >= 37 && c <= 40) return int(95 + c);
    switch (c) {
        case 14: return 113;
        case 15: return 114;
        case 16: return 115;
        case 27: return 127;
        case 31: return 126;
        case 32: return 129;
        case 33: return 128;
        case 34: return 130;
        case 35: return 131;
        case 36: return 115;
        default: return std::nullopt;
    }
}

// The value read as a decimal integer (leading digits; 0 when none).
int decimalValue(const std::string& textValue) { return int(std::strtol(textValue.c_str(), nullptr, 10)); }

// Each hex digit of the value as four "0"/"1" characters.
std::string bitString(const std::string& hexValue) {
    std::string bits;
    for (char c : hexValue) {
        const uint32_t nibble = DC::hexStringToInt(std::string(1, c));
        // The highest bit comes first, so "A5" becomes "10100101" and string positions run from
        // the left of the value.
        for (int b = 3; b >= 0; --b) bits += ((nibble >> b) & 1) ? '1' : '0';
    }
    return bits;
}

// Removes card fields that a reader fills with zeros when it has nothing for them.
void applyEmptyFieldRule(fnd::Dictionary& card) {
    // The length has to be exactly the text "0". The track is blanked and its key kept, and a
    // track that is not in the card is not added.
    for (const auto& [length, track] : {std::pair{"track1Length", "encTrack1"}, std::pair{"track2Length", "encTrack2"},
                                        std::pair{"track3Length", "encTrack3"}})
        if (card.contains(length) && card[length].stringValue() == "0" && card.contains(track)) card.set(track, "");
    if (card.contains("expiryDate") && card["expiryDate"].stringValue() == "0000") card.set("expiryDate", "");
    if (card.contains("serviceCode") && card["serviceCode"].stringValue() == "000") card.set("serviceCode", "");
    // A missing PANLength leaves both numbers alone; only a length that is present and zero blanks
    // them.
    if (const fnd::Value* panLength = card.find("PANLength"); panLength && panLength->intValue() == 0) {
        if (card.contains("PAN")) card.set("PAN", "");
        if (card.contains("maskedPAN")) card.set("maskedPAN", "");
    }
}

}  // namespace

// The reader marked this message as the transaction's last: the scratch command data ends here.
static void applyLastMessageRule(C& core, const fnd::Dictionary& tlv) {
    // For any other message the timer and the temporary command data stay as they are, since the
    // exchange still goes on. The handlers that use this rule call it before they queue their own
    // reports.
    if (!core.isLastTransactionCommand(tlv)) return;
    core.ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    C::cmdTempData()->clearPresetAmountData();
}

void C::DeviceCmd_RequestClearDisplay_0x0006(const fnd::Dictionary&, const fnd::Bytes&) {
    later(*this, "PS_onRequestClearDisplay:", &C::PS_onRequestClearDisplay, {});
}

void C::DeviceResult_GenericCancel_0x0011(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    const fnd::Value* de = tag(tlv, "DE");
    // A missing DE counts as success, whereas the 0x0203 handler reports nothing without it.
    const bool ok = de ? getBoolTagValue_DF35_DE(de->stringValue()) : true;
    fnd::Dictionary record{{kKey_Wrapper_BoolStatus1, ok}};
    const std::string cancelled = text(tlv, "DF59");
    // Besides having nothing to report, an empty id must stop here because idOf gives an empty
    // string for a name it cannot resolve, and the comparisons below would then match by accident.
    if (cancelled.empty()) return;
    auto idOf = [](const char* name) { return EmvDevice_FormatProtocol::getCmdIdByName(name).value_or(""); };
    if (cancelled == idOf("HostCmd_GetPhoneNumber_0x823A")) {
        record.set(kKey_Wrapper_EnumValue1, 196);
        later(*this, "PS_onReturnPhoneNumber:", &C::PS_onReturnPhoneNumber, std::move(record));
    } else if (cancelled == idOf("HostCmd_CheckCardMode_0x8100")) {
        later(*this, "PS_onReturnCancelCheckCardResult:", &C::PS_onReturnCancelCheckCardResult, std::move(record));
    } else if (cancelled == idOf("HostCmd_EnableAmountMode_0x8202")) {
        later(*this, "PS_onReturnDisableInputAmountResult:", &C::PS_onReturnDisableInputAmountResult, std::move(record));
    } else if (cancelled == idOf("HostCmd_StartPinEntry_0x8104") && ok) {
        record.set(kKey_Wrapper_EnumValue1, kPinResult_Bypassed);
        later(*this, "PS_onReturnPinEntryResult:", &C::PS_onReturnPinEntryResult, std::move(record));
    }
}

void C::DeviceAck_EnableCheckCardModeAck_0x0101(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    const fnd::Value* mode = tag(tlv, "DF0E");
    fnd::Dictionary record{
        {kKey_Wrapper_EnumValue1, mode ? checkCardMode(mode->stringValue()) : GlobalEmvEnum::CheckCardMode_SwipeOrInsert}};
    // The timer runs one and a half seconds longer than the card timeout given to the reader, so
    // the reader's own timeout message can arrive first. A timeout of 15 gives 16.5 seconds.
    const int timeout = cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_CheckCardTimeout).intValue();
    startNewTimer(double(timeout) + 1.5, 0, false, "DeviceAck_EnableCheckCardModeAck_0x0101");
    later(*this, "PS_onWaitingForCard:", &C::PS_onWaitingForCard, std::move(record), 0.0);
}

void C::DeviceCmd_DeviceRequestCard_0x023E(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    fnd::Dictionary record;
    // Without DF0E the record carries no mode at all, while the 0x0101 handler fills in swipe or
    // insert.
    if (const fnd::Value* mode = tag(tlv, "DF0E")) record.set(kKey_Wrapper_EnumValue1, checkCardMode(mode->stringValue()));
    later(*this, "PS_onWaitingForCard:", &C::PS_onWaitingForCard, std::move(record));
}

// One message can carry a PIN status (DF51), a check-card status (DF50) and card data (DF41 and
// single tags). They are handled in that order, and the first two can end the handler before a
// card result is queued. Card fields come first from the decoded DF41 packet, then the single tags
// overwrite or complete them, and last the empty-field rule cleans up.
void C::DeviceResult_ReturnCheckCardResult_0x0102(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    applyLastMessageRule(*this, tlv);
    fnd::Dictionary record;

    if (const fnd::Value* df51 = tag(tlv, "DF51")) {
        // An unknown status queues two reports, the error and a bypassed PIN, and then leaves at
        // the check below because 176 is not one of the values that go on.
        std::optional<int> status = pinEntryStatus(DC::hexStringToInt(df51->stringValue()));
        if (!status) {
            laterError(*this, GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                       "ErrorType_UnknownCommandStatus 0102-01-" + df51->stringValue());
            status = kPinResult_Bypassed;
        }
        record.set(kKey_Wrapper_EnumValue1, *status);
        // The record is copied, not moved, because it is used again for the card result, where the
        // enum value is overwritten.
        later(*this, "PS_onReturnPinEntryResult:", &C::PS_onReturnPinEntryResult, record);
        // Only codes 0 (175) and 4 (179) go on to the card result. Every other PIN status ends the
        // exchange with the PIN report alone.
        if (*status != 175 && *status != 179) return;
    }

    // Stays in place when the message has no DF50, so card data without a status is still
    // reported.
    int result = GlobalEmvEnum::CheckCardResult_First;
    if (const fnd::Value* df50 = tag(tlv, "DF50")) {
        // The codes that return below queue an error in place of the card result, and any card
        // data in the same message is dropped.
        switch (DC::hexStringToUnsignedChar(df50->stringValue())) {
            case 0x00: result = 35; break;
            case 0x01: result = 36; break;
            case 0x02: result = 39; break;
            case 0x03: result = 45; break;
            case 0xFC: result = 40; break;
            case 0xFE: result = 38; break;
            case 0xFF: result = 37; break;
            case 0xF9:
                laterError(*this, GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput - Key error (0102)");
                return;
            case 0xFA:
                laterError(*this, GlobalEmvEnum::ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput");
                return;
            default:
                laterError(*this, GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                           "ErrorType_UnknownCommandStatus 0102-02-" + df50->stringValue());
                return;
        }
    }

    fnd::Dictionary card;
    std::string formatID;
    if (const fnd::Value* df41 = tag(tlv, "DF41")) {
        const fnd::Bytes packet = DC::hexStringToBytes(df41->stringValue());
        const std::optional<fnd::Dictionary> decoded = GA_TrackDataPackets::decodeTrackDataPacketFormat(packet, GA_ClientCode_EmvDevice);
        // A packet that cannot be decoded is not an error here: the card stays empty, formatID
        // stays empty, and the tags below are still read.
        if (decoded && !decoded->contains("Error")) {
            card = *decoded;
            GA_TrackDataPackets::removeNameAndTrackLengths(card);
            // Only a code of exactly four characters is cut, so "2010" becomes "201" and a
            // three-character code is left as it is.
            if (const fnd::Value* code = card.find("serviceCode"); code && code->stringValue().size() == 4)
                card.set("serviceCode", code->stringValue().substr(0, 3));
            formatID = card["formatID"].stringValue();
        }
    }

    // Format "65" starts from its decoded packet like every other format, and the tags below complete it.
    auto put = [&](const char* tagName, const char* key, bool ascii) {
        // An absent tag leaves the value from the packet, a present one replaces it. The order of
        // the calls therefore matters: where two tags fill one key the later wins, as DF11 does
        // over DF0B for the mac, and DF03 over 5A for the PAN.
        if (const fnd::Value* v = tag(tlv, tagName))
            card.set(key, ascii ? DC::hexStringToAscii(v->stringValue()) : v->stringValue());
    };
    put("DF0B", "mac", false);
    put("C4", "maskedPAN", true);
    put("5A", "PAN", true);
    // For format "61" this value goes to the masked number, replacing what C4 gave, and the PAN
    // key is left untouched.
    put("DF03", formatID == "61" ? "maskedPAN" : "PAN", true);
    put("5F20", "cardholderName", true);
    if (const fnd::Value* code = tag(tlv, "5F30")) {
        const std::string s = code->stringValue();
        card.set("serviceCode", s.size() >= 4 ? s.substr(0, 3) : s);
    }
    put("5F24", "expiryDate", false);
    put("DF07", "ksn", false);
    put("D0", "encTrack1", false);
    put("D1", "encTrack2", false);
    put("D2", "encTrack3", false);
    // Lengths arrive as hex and are stored as decimal text: "25" becomes "37". A zero length of
    // "00" becomes "0", the exact text the empty-field rule looks for.
    for (const auto& [tagName, key] : {std::pair{"DF8279", "track1Length"}, std::pair{"DF827A", "track2Length"},
                                       std::pair{"DF827B", "track3Length"}})
        if (const fnd::Value* v = tag(tlv, tagName)) card.set(key, std::to_string(DC::hexStringToInt(v->stringValue())));
    put("DF8257", "encTracks", false);
    put("DF00", "firstSubsidiaryAccountNumber", true);
    put("DF01", "secondSubsidiaryAccountNumber", true);
    put("CA", "randomNumber", false);
    put("DF11", "mac", false);
    put("DF12", "cardDataMacAlgorithmIdAndMacDOL", false);
    if (const fnd::Value* cd = tag(tlv, "CD")) {
        // The method dictionary is looked up by a bit string, so the hex value is expanded first.
        // An encoding other than 28 or 29 leaves trackEncoding as it was.
        const int encoding = getEncryptionMethodDict(bitString(cd->stringValue()))[kKey_EncryptionMethod_TrackEncoding].intValue();
        if (encoding == 29) card.set("trackEncoding", "BCD");
        else if (encoding == 28) card.set("trackEncoding", "ASCII");
    }

    // This has to come after all the tags, since both the lengths it tests and the fields it
    // blanks may have been set by them. Other formats keep their zeros as received.
    if (formatID == "46" || formatID == "55" || formatID == "60" || formatID == "64" || formatID == "65")
        applyEmptyFieldRule(card);
    // Needed by the rule just above, so it can only be removed now; it does not travel in the
    // report.
    card.remove("PANLength");
    record.set(kKey_Wrapper_DictData, std::move(card));
    record.set(kKey_Wrapper_EnumValue1, result);
    later(*this, "PS_onReturnCheckCardResult:", &C::PS_onReturnCheckCardResult, std::move(record));
}

void C::DeviceCmd_RequestDisplayText_0x0008(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    // Codes that show nothing end here without a report.
    const std::optional<int> message = displayMessage(tag(tlv, "DF0D"));
    if (!message) return;
    later(*this, "PS_onRequestDisplayText:", &C::PS_onRequestDisplayText, fnd::Dictionary{{kKey_Wrapper_EnumValue1, *message}});
}

void C::DeviceCmd_RequestSetAmount_0x0240(const fnd::Dictionary&, const fnd::Bytes&) {
    // The first flag marks a request that is still open and is cleared when the reader
    // acknowledges the amount (0x0207). The second is not cleared there, so it still tells later
    // that the amount was asked for during this transaction.
    cmdTempData()->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
    cmdTempData()->setAmountData(kKey_AmountDataDict_isAmountAskedInTransaction, true);
    later(*this, "PS_onRequestSetAmount:", &C::PS_onRequestSetAmount, {});
}

void C::DeviceAck_SetAmount_0x0207(const fnd::Dictionary&, const fnd::Bytes&) {
    // An empty value clears the flag, so a reader must not assume that a boolean is stored under
    // this key.
    cmdTempData()->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, fnd::Value());
}

void C::DeviceAck_EnableAmountMode_0x0203(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    const fnd::Value* de = tag(tlv, "DE");
    if (!de) return;
    later(*this, "PS_onReturnEnableInputAmountResult:", &C::PS_onReturnEnableInputAmountResult,
          fnd::Dictionary{{kKey_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(de->stringValue())}});
}

// Turns the digits of 9F02 into a decimal amount, with the number of decimals from 5F36.
// "000000001234" with 2 decimals becomes "0000000012.34" and then "12.34". Without 9F02 the amount
// is reported as an empty string.
void C::DeviceCmd_ReturnAmountResult_0x0204(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    std::string digits = text(tlv, "9F02");
    std::string currency = text(tlv, "5F2A");
    // A four-digit currency code loses its first digit: "0840" becomes "840". Other lengths pass
    // unchanged.
    if (currency.size() == 4) currency.erase(0, 1);
    // The clamp keeps a negative or very large exponent from reaching the unsigned arithmetic and
    // the padding below. A missing 5F36 means no decimals.
    const int decimals = std::clamp(tag(tlv, "5F36") ? decimalValue(text(tlv, "5F36")) : 0, 0, 64);
    std::string amount;
    if (!digits.empty()) {
        // A 9F02 with fewer digits than decimals gets leading zeros before the point.
        if (digits.size() < size_t(decimals) + 1) digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
        amount = digits;
        // The padding guarantees at least one digit before the point, so the subtraction cannot
        // wrap. With 2 decimals, "5" was padded to "005" and becomes "0.05" in the end.
        amount.insert(amount.size() - size_t(decimals), ".");
        // Passing through a double strips the leading zeros, and a twelve-digit amount is well
        // within its precision. With more than 3 decimals the text is kept as it is, zeros
        // included: "000000001234" with 4 gives "00000000.1234".
        if (decimals <= 3) {
            // The largest double has 309 digits before the point, so with at most 3 decimals the
            // text fits.
            char formatted[400];
            std::snprintf(formatted, sizeof formatted, "%.*f", decimals, std::strtod(amount.c_str(), nullptr));
            amount = formatted;
        }
    }
    later(*this, "PS_onReturnAmount:", &C::PS_onReturnAmount,
          fnd::Dictionary{{kKey_Wrapper_StringData1, amount}, {kKey_Wrapper_StringData2, currency}});
}

void C::DeviceCmd_ReturnAmountConfirmResult_0x0208(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    fnd::Dictionary record;
    // Without DE the record carries no answer, so the report can tell a missing answer from a
    // refusal.
    if (const fnd::Value* de = tag(tlv, "DE")) record.set(kKey_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(de->stringValue()));
    later(*this, "PS_onReturnAmountConfirmResult:", &C::PS_onReturnAmountConfirmResult, std::move(record));
}

void C::DeviceCmd_RequestTerminalTime_0x0110(const fnd::Dictionary&, const fnd::Bytes&) {
    later(*this, "PS_onRequestTerminalTime:", &C::PS_onRequestTerminalTime, {});
}

// DF27 holds the application labels one after another, separated by zero bytes. The hex value
// "41420043" gives the list "AB", "C".
void C::DeviceCmd_RequestSelectApplication_0x020A(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    const fnd::Bytes labels = DC::hexStringToBytes(text(tlv, "DF27"));
    fnd::Array list;
    std::string label;
    // The loop runs one step past the last byte so that a final label without a closing zero is
    // also added.
    for (size_t i = 0; i <= labels.size(); ++i) {
        if (i < labels.size() && labels[i] != 0) {
            // Each byte is taken as one code point and encoded as UTF-8, so bytes from 0x80 up
            // become two-byte characters and the list stays valid text.
            fnd::text::appendUtf8(label, char32_t(labels[i]));
            continue;
        }
        // Empty labels, from two zeros in a row or a closing zero, are dropped. List positions
        // therefore count only the labels that are shown.
        if (!label.empty()) list.emplace_back(label);
        label.clear();
    }
    // The count is stored before the report is queued, and it equals the size of the list
    // reported. A missing DF27 gives 0 and an empty list, which is still reported.
    cmdTempData()->setNumOfApplicationList(int(list.size()));
    later(*this, "PS_onRequestSelectApplication:", &C::PS_onRequestSelectApplication,
          fnd::Dictionary{{kKey_Wrapper_ArrayData1, std::move(list)}});
}

void C::DeviceCmd_RequestPinEntry_0x0212(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    const std::string source = text(tlv, "DF8205");
    // The reader's own choice wins when it is "00" or "01"; a missing or different value falls
    // back to the default for the product.
    const int value = !tag(tlv, "DF8205") ? getDefaultValueByProductID_pinEntryKeySource()
                      : source == "00"    ? GlobalEmvEnum::PinEntrySource_Host
                      : source == "01"    ? GlobalEmvEnum::PinEntrySource_Keypad
                                          : getDefaultValueByProductID_pinEntryKeySource();
    if (value == GlobalEmvEnum::PinEntrySource_Keypad) {
        // The PIN is typed on the reader's keypad, and its result comes of the reader's accord, at the latest as
        // the reader's own PIN wait ends. None heard by then: the reader's wait ran out with no PIN typed, and the
        // entry ends as timed out, so the read under way does not wait for good.
        const fnd::Value seconds = cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_PinEntryTimeout);
        // With no timeout stored the wait is 121.5 seconds, the reader's 120 plus a margin. No
        // timer is started here when the PIN is entered on the host.
        startNewTimer(double(seconds.isNil() ? kReaderPinEntrySeconds : seconds.intValue()) + 1.5, 0, false,
                      kKeypadPinWait);
    }
    later(*this, "PS_onRequestPinEntry:", &C::PS_onRequestPinEntry, fnd::Dictionary{{kKey_Wrapper_EnumValue1, value}});
}

void C::DeviceAck_StartPinEntry_0x0105(const fnd::Dictionary& tlv, const fnd::Bytes& data) {
    // The acknowledgement carries the same source tag, so it starts the same keypad wait and asks
    // for the PIN in the same way as a request from the reader.
    DeviceCmd_RequestPinEntry_0x0212(tlv, data);
}

void C::DeviceResult_ReturnPinEntryResult_0x0106(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    fnd::Dictionary pin;
    fnd::Dictionary record;
    // Only tags that are present get a key. The values are passed on as received, without
    // decoding.
    for (const auto& [tagName, key] : {std::pair{"CE", "epb"}, std::pair{"DF05", "ksn"}, std::pair{"DF5C", "encWorkingKey"},
                                       std::pair{"CA", "randomNumber"}})
        if (const fnd::Value* v = tag(tlv, tagName)) pin.set(key, *v);
    // The PIN block and its ksn are reported twice, as separate strings here and inside the
    // dictionary above, so a change to one should be made to the other.
    if (const fnd::Value* epb = tag(tlv, "CE")) record.set(kKey_Wrapper_StringData1, *epb);
    if (const fnd::Value* ksn = tag(tlv, "DF05")) record.set(kKey_Wrapper_StringData2, *ksn);

    // A message without DF51 is reported as bypassed, unlike 0x0102, where a missing DF51 means
    // there is no PIN report.
    int status = kPinResult_Bypassed;
    if (const fnd::Value* df51 = tag(tlv, "DF51")) {
        const uint32_t code = DC::hexStringToInt(df51->stringValue());
        // Invalid input replaces the PIN result with an error. An unknown code, by contrast,
        // queues the error and still goes on to report a bypassed PIN.
        if (code == 7) {
            laterError(*this, GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Invalid input in startPinEntry.");
            return;
        }
        if (const std::optional<int> known = pinEntryStatus(code)) {
            status = *known;
        } else {
            laterError(*this, GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                       "ErrorType_UnknownCommandStatus DF51(" + df51->stringValue() + ")");
        }
    }
    record.set(kKey_Wrapper_EnumValue1, status);
    record.set(kKey_Wrapper_DictData, std::move(pin));
    later(*this, "PS_onReturnPinEntryResult:", &C::PS_onReturnPinEntryResult, std::move(record));
}

void C::DeviceResult_ReturnPinEntryResult_0x0210(const fnd::Dictionary& tlv, const fnd::Bytes& data) {
    // The PIN step inside the transaction is over: the reader goes on by itself, with nobody to wait for. Its
    // next message lost or unreadable ends the wait as for a reader that stopped answering, so the read under
    // way does not wait for good.
    startNewTimer(kReaderGoesOnSeconds, 0, false, "DeviceResult_ReturnPinEntryResult_0x0210");
    // Shares the reporting with 0x0106, which starts no timer itself; the wait begun above belongs
    // only to a PIN inside a transaction.
    DeviceResult_ReturnPinEntryResult_0x0106(tlv, data);
}

void C::DeviceCmd_RequestVerifyID_0x0232(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    // A missing DF47 is reported as an empty string.
    later(*this, "PS_onRequestVerifyID:", &C::PS_onRequestVerifyID, fnd::Dictionary{{kKey_Wrapper_StringData1, text(tlv, "DF47")}});
}

void C::DeviceCmd_RequestFinalConfirm_0x0228(const fnd::Dictionary&, const fnd::Bytes&) {
    later(*this, "PS_onRequestFinalConfirm:", &C::PS_onRequestFinalConfirm, {});
}

void C::DeviceCmd_LargeEmvData_0x0248(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    // The last-message check comes before the tags are looked at, so it applies even when none of
    // the three is present and nothing is reported.
    applyLastMessageRule(*this, tlv);
    // At most one report is queued per message, with the online request first, then batch data,
    // then reversal data.
    if (const fnd::Value* online = tag(tlv, "DF3B"))
        later(*this, "PS_onRequestOnlineProcess:", &C::PS_onRequestOnlineProcess, fnd::Dictionary{{kKey_Wrapper_StringData1, *online}});
    else if (const fnd::Value* batch = tag(tlv, "DF3C"))
        later(*this, "PS_onReturnBatchData:", &C::PS_onReturnBatchData, fnd::Dictionary{{kKey_Wrapper_StringData1, *batch}});
    else if (const fnd::Value* reversal = tag(tlv, "DF3D"))
        later(*this, "PS_onReturnReversalData:", &C::PS_onReturnReversalData, fnd::Dictionary{{kKey_Wrapper_StringData1, *reversal}});
}

void C::DeviceCmd_ReturnTransactionResult_0x0226(const fnd::Dictionary& tlv, const fnd::Bytes&) {
    applyLastMessageRule(*this, tlv);
    int result = kTransactionResult_Terminated;
    if (const fnd::Value* df2a = tag(tlv, "DF2A")) {
        // Listed pair by pair because the values do not follow the codes: 9 gives 81 and 13 gives
        // 80, and codes 14 to 19 have no entry. Codes are compared after reading the tag as hex,
        // so "0A" is 10 and "14" is 20, which gives 88.
        static constexpr std::pair<uint32_t, int> kResults[] = {{0, 72}, {1, 73},  {2, 74},  {3, 75},  {4, 76},
                                                                {5, 77}, {6, 82},  {7, 83},  {8, 84},  {9, 81},
                                                                {10, 85}, {11, 86}, {12, 87}, {13, 80}, {20, 88}};
        const uint32_t code = DC::hexStringToInt(df2a->stringValue());
        bool known = false;
        for (const auto& [c, v] : kResults)
            if (c == code) result = v, known = true;
        if (!known)
            laterError(*this, GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                       "ErrorType_UnknownCommandStatus DF2A(" + df2a->stringValue() + ")");
    }
    // Reached on every path, so the transaction gets a result even after an unknown code has
    // queued an error; that result is then the terminated one.
    later(*this, "PS_onReturnTransactionResult:", &C::PS_onReturnTransactionResult,
          fnd::Dictionary{{kKey_Wrapper_EnumValue1, result}});
}

}  // namespace zenta
