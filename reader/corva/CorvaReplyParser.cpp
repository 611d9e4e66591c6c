/*
 * Takes a raw reply apart into a record and reports the outcome as a return code. ParseResult
 * copies the reply, reads class code and status, and lets dispatch pick a handler by class code;
 * the handlers read through a bounds-checked cursor and use a snapshot of the command values,
 * because several layouts depend on the command that was sent. Some results only stay in the
 * record, others also go to the owner. Those sent through onMain run on the main thread, while
 * several Bluetooth results call the owner directly on the parsing thread. Delivery comes after
 * the bounds check, so a malformed reply reaches no result callback.
 */
#include "reader/corva/CorvaReplyParser.h"

#include <chrono>
#include <climits>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

namespace {

constexpr const char* kTag = "corva";
// A reply whose lengths do not fit the reply or the record.
constexpr int kMalformed = INT_MIN;
constexpr auto kPagePause = std::chrono::microseconds(200);

// A length of zero or less gives an empty text, so record fields that a reply did not fill come
// out empty.
std::string hexOf(const uint8_t* bytes, long length) {
    return length > 0 ? BinToHex(fnd::ByteView(bytes, size_t(length))) : std::string();
}

std::string textOf(const uint8_t* bytes, long length, long limit = LONG_MAX) {
    return length > 0 ? std::string(reinterpret_cast<const char*>(bytes), size_t(std::min(length, limit)))
                      : std::string();
}

}  // namespace

// Reads the reply by position. A read past the reply, or a copy past the reply or its array, marks the reply
// malformed and copies nothing.
class CorvaReplyCursor {
public:
    explicit CorvaReplyCursor(fnd::ByteView reply) : reply_(reply) {}

    bool bad() const { return bad_; }
    void fail() { bad_ = true; }
    size_t size() const { return reply_.size(); }

    // Past the end it yields 0 and sets bad_, which is never cleared. A handler can therefore read
    // on through missing bytes and test bad() once, but it must do so before it delivers anything.
    uint8_t at(size_t i) {
        if (i >= reply_.size()) {
            bad_ = true;
            return 0;
        }
        return reply_[i];
    }
    // The high byte comes first, so 01 20 is 288. The payload itself starts at position 9.
    size_t payloadLength() { return size_t(at(7)) << 8 | at(8); }

    template <size_t N, class Len>
    void copy(size_t from, long count, uint8_t (&field)[N], Len& length) {
        // Negative counts are refused before the conversion to size_t, and from is compared with
        // the size before the subtraction, which would otherwise wrap. On failure neither the
        // field nor its length changes. A count of 0 is valid and sets the length to 0.
        if (count < 0 || size_t(count) > N || from > reply_.size() || size_t(count) > reply_.size() - from) {
            bad_ = true;
            return;
        }
        if (count > 0) std::memcpy(field, reply_.data() + from, size_t(count));
        length = Len(count);
    }
    // A length-value field at p; p moves past it.
    template <size_t N, class Len>
    void lv(size_t& p, uint8_t (&field)[N], Len& length) {
        // With 03 AA BB CC at p, three bytes are copied and p grows by 4. p advances even when the
        // copy fails; later reads are still checked, and bad_ already condemns the reply.
        const size_t count = at(p);
        copy(p + 1, long(count), field, length);
        p += 1 + count;
    }

private:
    fnd::ByteView reply_;
    bool bad_ = false;
};

namespace {

// A chip card's data in the EMV result: LV card sequence number, 3 bytes of CVM result and the tag 55
// data with a 2-byte big-endian length.
void chipData(CorvaReplyCursor& c, CorvaReplyRecord& r, size_t& p) {
    // Moves p past the whole chip block so that the caller can go on with the next field. A 1-byte
    // sequence number and 128 bytes of tag 55 data advance it by 2 + 3 + 2 + 128 = 135.
    c.lv(p, r.cardSeq, r.cardSeqLen);
    c.copy(p, 3, r.cvm, r.cvmLen);
    p += 3;
    const size_t icLength = size_t(c.at(p)) << 8 | c.at(p + 1);
    c.copy(p + 2, long(icLength), r.icData, r.icDataLen);
    p += 2 + icLength;
}

// The 16 texts of a swipe or EMV result: KSN, encrypted tracks, the three track lengths, random, card
// number, PAN, expiry, holder name (none), MAC, card type, card sequence, chip data, CVM and the reply.
std::array<std::string, 16> decodeTexts(const CorvaReplyRecord& r, std::string cardType) {
    // The order is a contract with calldelegateICCompleted, which picks the texts by index; a
    // change here needs the same change there.
    return {hexOf(r.ksn, r.ksnLen), hexOf(r.cdmw, r.cdmwLen), std::to_string(r.track1Len),
            std::to_string(r.track2Len), std::to_string(r.track3Len), hexOf(r.random, r.randomLen),
            textOf(r.cardPlaintext, r.cardPlaintextLen), hexOf(r.pan, r.panLen), textOf(r.expiry, r.expiryLen, 4),
            "", hexOf(r.mac, r.macLen), std::move(cardType), hexOf(r.cardSeq, r.cardSeqLen),
            hexOf(r.icData, r.icDataLen), hexOf(r.cvm, r.cvmLen), hexOf(r.raw, r.rawLen)};
}

}  // namespace

// commands must not be null, since the transport and the owner are taken from it at once.
CorvaReplyParser::CorvaReplyParser(std::shared_ptr<CorvaCommandSet> commands)
    : commands_(std::move(commands)), transport_(commands_->transport()), owner_(commands_->owner()) {}

bool CorvaReplyParser::audioMode2() const { return audio() && owner_.getCommunicationMode() == 2; }

void CorvaReplyParser::stopRec() {
    if (audio()) owner_.StopRec();
}

// The record is cleared first, so fields a handler does not fill read as zero or empty. A reply
// longer than the raw array is cut to it, and the handlers then see only the kept part. This
// byte-wise clearing requires the record to stay a plain structure without members such as
// strings.
int CorvaReplyParser::ParseResult(fnd::ByteView reply, CorvaReplyRecord& res) {
    std::memset(&res, 0, sizeof res);
    const size_t kept = std::min(reply.size(), sizeof res.raw);
    std::copy_n(reply.begin(), kept, res.raw);
    res.rawLen = int32_t(kept);
    if (kept >= 6) {
        res.classCode[0] = res.raw[4];
        res.classCode[1] = res.raw[5];
    }
    if (kept < 7) return -1;  // no status byte
    res.status = res.raw[6];
    if (!audio()) {
        fnd::Log::debug(kTag, fnd::format("reply %02x%02x status %02x length %d", res.classCode[0], res.classCode[1],
                                          res.status, res.rawLen));
    }

    switch (res.status) {
    // A reader timeout is answered for every class code alike, before any payload is read.
    case kReaderTimeout:
        return -3;
    case kSuccess:
    case kWaitingForCard:
    case kTrackUnreadable:
    case kWaitingForUser:
    case kIcFailed:
    case kAccepted:
    case kUnknownSubcommand:
    case kCommandFailed:
        break;
    // A status outside the list is not dispatched; the caller gets 0 and finds the status in the
    // record.
    default:
        return 0;
    }

    // The cursor reads the record's own copy of the reply. The snapshot gives the handler one
    // consistent set of command values even if another command changes them meanwhile.
    CorvaReplyCursor cursor(res.rawBytes());
    const int result = dispatch(cursor, res, commands_->context().snapshot());
    if (result != kMalformed) return result;

    // A handler may have filled some fields before the fault showed, so everything after raw is
    // wiped and only length, status and class code are put back. This relies on raw being the
    // first member of the record. The caller gets 0, as for an ordinary reply, and only the log
    // tells the difference.
    const int32_t rawLen = res.rawLen, status = res.status;
    const uint8_t classCode[2] = {res.classCode[0], res.classCode[1]};
    std::memset(reinterpret_cast<uint8_t*>(&res) + sizeof res.raw, 0, sizeof res - sizeof res.raw);
    res.rawLen = rawLen;
    res.status = status;
    res.classCode[0] = classCode[0];
    res.classCode[1] = classCode[1];
    fnd::Log::warning(kTag, fnd::format("malformed reply %02x%02x status %02x length %d", classCode[0], classCode[1],
                                        status, rawLen));
    return 0;
}

int CorvaReplyParser::dispatch(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context) {
    // The two class bytes form one number, so 02 and A0 select case 0x02A0.
    const int command = r.classCode[0] << 8 | r.classCode[1];
    const bool ok = r.status == kSuccess;
    switch (command) {
    case 0x0203:
        if (audio() && owner_.getSendMode() == 0) return swipe(c, r, context);
        return 0;
    case 0x0200:
        return ksn(c, r);
    case 0x0280:
        c.copy(9, 8, r.psamNo, r.psamNoLen);
        c.copy(17, 10, r.hardSerialNo, r.hardSerialNoLen);
        return c.bad() ? kMalformed : 0;
    case 0x0300:
        if (!ok) return 0;
        // The same payload lands in different fields: cardNo for audio, cardPlaintext for
        // Bluetooth.
        if (audio()) c.copy(9, long(c.payloadLength()), r.cardNo, r.cardNoLen);
        else c.copy(9, long(c.payloadLength()), r.cardPlaintext, r.cardPlaintextLen);
        if (c.bad()) return kMalformed;
        stopRec();
        return 0;
    case 0x0301: {
        c.copy(9, long(c.payloadLength()), r.trackPlaintext, r.trackPlaintextLen);
        if (c.bad()) return kMalformed;
        const uint8_t* payload = r.trackPlaintext;
        const size_t length = size_t(r.trackPlaintextLen);
        // Runs of 0xFF separate the tracks, then one byte is skipped and 8 bytes go to pan. With
        // 12 34 FF 56 FF 08 and 8 more bytes, track A is 12 34, track B is 56 and pan starts at
        // index 6. A payload without any 0xFF is all track A.
        size_t i = 0;
        while (i < length && payload[i] != 0xFF) ++i;
        CorvaReplyCursor tracks(fnd::ByteView(payload, length));
        tracks.copy(0, long(i), r.trackA, r.trackALen);
        while (i < length && payload[i] == 0xFF) ++i;
        const size_t trackB = i;
        while (i < length && payload[i] != 0xFF) ++i;
        tracks.copy(trackB, long(i - trackB), r.trackB, r.trackBLen);
        while (i < length && payload[i] == 0xFF) ++i;
        ++i;
        // A payload that ends before these 8 bytes is still accepted and leaves pan empty.
        if (i + 8 <= length) tracks.copy(i, 8, r.pan, r.panLen);
        return tracks.bad() ? kMalformed : 0;
    }
    case 0x0287:
        c.copy(9, long(c.payloadLength()), r.userInput, r.userInputLen);
        return c.bad() ? kMalformed : 0;
    case 0x0207: {
        const long length = long(c.payloadLength());
        // The last 8 payload bytes belong to pan: a length of 40 gives 32 track bytes at 9 and pan
        // at 41. A length below 8 makes the count negative, which the cursor refuses; the max
        // keeps the second offset from falling below 9.
        c.copy(9, length - 8, r.trackEncryption, r.trackEncryptionLen);
        c.copy(size_t(9 + std::max(0L, length - 8)), 8, r.pan, r.panLen);
        return c.bad() ? kMalformed : 0;
    }
    case 0x0212: {
        size_t p = 9;
        c.lv(p, r.vendor, r.vendorLen);
        c.lv(p, r.terminalId, r.terminalIdLen);
        return c.bad() ? kMalformed : 0;
    }
    case 0x0204:
        c.copy(9, long(c.payloadLength()), r.encData, r.encDataLen);
        return c.bad() ? kMalformed : 0;
    case 0x0205:
        c.copy(9, long(c.payloadLength()), r.pin, r.pinLen);
        return c.bad() ? kMalformed : 0;
    case 0x02FF:
        if (!ok) return 0;
        r.throughIndex = c.at(9);
        c.copy(10, long(c.payloadLength()), r.throughData, r.throughLen);
        return c.bad() ? kMalformed : 0;
    case 0x0206: {
        c.copy(9, long(c.payloadLength()), r.mac, r.macLen);
        if (c.bad()) return kMalformed;
        static constexpr std::array<uint8_t, 8> kNoMac{};
        // While ac_check_mac is all zeros, the reply's status decides; otherwise 8 bytes must
        // match. A shorter MAC is compared with zeros behind it, because the record was cleared.
        r.macOk = context.ac_check_mac == kNoMac ? ok : std::memcmp(r.mac, context.ac_check_mac.data(), 8) == 0;
        return 0;
    }
    case 0x0B01:
        return ok ? printAck(c, r) : 0;
    case 0x0293:
        return cardRead(c, r, context);
    case 0x0923:
        return secondIssuance(c, r);
    case 0x0922:
        return terminalParameters(c, r, context);
    case 0x091B:
        return deviceKind(c, r);
    case 0x02A0:
        // Audio chooses the layout by communication mode and has none for other modes; Bluetooth
        // chooses by device kind and falls back to layout A.
        if (audio()) {
            const int mode = owner_.getCommunicationMode();
            if (mode == 2) return emvLayoutB(c, r, context);
            if (mode == 1) return emvLayoutA(c, r, context);
            return 0;
        }
        return owner_.getDeviceKind() == 5 ? emvLayoutB(c, r, context) : emvLayoutA(c, r, context);
    default:
        return 0;
    }
}

// 02/03: the swipe result of the audio F2F reader.
int CorvaReplyParser::swipe(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context) {
    switch (r.status) {
    case kWaitingForCard:
        return -4;
    case kTrackUnreadable:
        return -10;
    case kUnknownSubcommand:
        stopRec();
        return -11;
    case kSuccess:
        break;
    default:
        return 0;
    }
    // Bytes 9 to 11 are the encrypted lengths of the three tracks, whose data follow one another
    // as one block. With lengths 0, 24 and 0, random 4, KSN 10 and card number 16 and no extra
    // length bytes, the block is at 15, random at 39, KSN at 43, card number at 53 and expiry at
    // 69.
    const size_t encrypted = size_t(c.at(9)) + c.at(10) + c.at(11);
    const size_t randomLength = c.at(12), ksnLength = c.at(13), cardLength = c.at(14);
    size_t p = 15;
    // This control bit inserts three separate track lengths before the data, which moves the block
    // from 15 to 18. Without it the encrypted lengths also serve as the track lengths.
    if (context.ctrlmode & 0x08) {
        r.track1Len = c.at(15);
        r.track2Len = c.at(16);
        r.track3Len = c.at(17);
        p = 18;
    } else {
        r.track1Len = c.at(9);
        r.track2Len = c.at(10);
        r.track3Len = c.at(11);
    }
    c.copy(p, long(encrypted), r.cdmw, r.cdmwLen);
    p += encrypted;
    c.copy(p, long(randomLength), r.random, r.randomLen);
    p += randomLength;
    c.copy(p, long(ksnLength), r.ksn, r.ksnLen);
    p += ksnLength;
    c.copy(p, long(cardLength), r.cardPlaintext, r.cardPlaintextLen);
    p += cardLength;
    if (cardLength > 0) c.copy(p, 4, r.expiry, r.expiryLen);
    // p still points at the expiry, whose 4 bytes keep their place even when no card number came
    // and they were not copied. In the example above the MAC is at 73.
    if (context.ctrlmode & 0x02) c.copy(p + 4, 8, r.mac, r.macLen);
    if (c.bad()) return kMalformed;

    // Waits for the listener on the main thread, so the capture is stopped only after the result
    // was handled.
    calldelegateICCompleted(decodeTexts(r, "-1"));
    stopRec();
    return -8;
}

// 02/00: the KSN, with the firmware version (F2F audio, Bluetooth kind 5) or the hardware serial number.
int CorvaReplyParser::ksn(CorvaReplyCursor& c, CorvaReplyRecord& r) {
    if (r.status != kSuccess) return 0;
    // Audio decides by send mode and Bluetooth by device kind, as the reply itself does not say
    // which of the two layouts it has.
    const bool withVersion = audio() ? owner_.getSendMode() == 0 : owner_.getDeviceKind() == 5;
    if (withVersion) {
        const long length = long(c.payloadLength());
        // The version is the last 7 payload bytes and the KSN whatever precedes them: a length of
        // 17 gives a 10-byte KSN at 9 and the version at 19. A length below 7 is malformed.
        c.copy(9, length - 7, r.ksn, r.ksnLen);
        c.copy(size_t(9 + std::max(0L, length - 7)), 7, r.version, r.versionLen);
        if (c.bad()) return kMalformed;
        calldelegateksn(hexOf(r.ksn, r.ksnLen), textOf(r.version, r.versionLen));
        if (audio()) {
            commands_->context().update([](CorvaCommandValues& v) { v.corva_getksn = false; });
            stopRec();
        }
        return -100;
    }
    if (audio() && owner_.getSendMode() != 1) return 0;
    // The fixed layout is 8 bytes of KSN followed by 10 of serial number. It makes no callback;
    // the values are left in the record.
    c.copy(9, 8, r.ksn, r.ksnLen);
    c.copy(17, 10, r.hardSerialNo, r.hardSerialNoLen);
    if (c.bad()) return kMalformed;
    stopRec();
    return 0;
}

// 0B/01: the printer acknowledges a page and names the page it wants next and the total.
int CorvaReplyParser::printAck(CorvaReplyCursor& c, CorvaReplyRecord&) {
    const uint8_t pages = c.at(9);
    if (c.bad()) return kMalformed;
    // The high four bits are the wanted page and the low four the total, so 0x23 asks for page 2
    // of 3. Pages count from 1, and a page beyond the prepared list is never sent.
    const int wanted = pages >> 4, total = pages & 0x0F;
    const size_t prepared = commands_->context().snapshot().prtList.size();
    const bool sendable = wanted >= 1 && size_t(wanted) <= prepared;
    if (wanted < total) {
        if (!sendable) return 0;
        fnd::sleepFor(kPagePause);
        commands_->sendPrintPage(wanted, total);
        return 1;
    }
    // The last page, such as 0x33, is sent too, but the result is 0 instead of the 1 returned
    // while further pages remain.
    if (wanted == total && sendable) {
        fnd::sleepFor(kPagePause);
        commands_->sendPrintPage(wanted, wanted);
    }
    return 0;
}

// 02/93: the card read; mode0293 says which fields the reply holds.
int CorvaReplyParser::cardRead(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context) {
    if (r.status == kTrackUnreadable) return -3;
    if (r.status == kWaitingForCard) {
        // Waiting is not a failure here: the status is reset in the record and the return code
        // alone tells the caller.
        r.status = 0;
        return -4;
    }
    const uint8_t flags = c.at(9);
    size_t p = 10;
    // The reply does not name its layout, so the mode of the command that was sent decides. Mode 3
    // has an optional card number and a plain track, modes 1 and 2 the longer list below, and for
    // other modes no fields are read.
    if (context.mode0293 == 3) {
        if (flags & 0x08) c.lv(p, r.cardNo, r.cardNoLen);
        c.lv(p, r.trackPlaintext, r.trackPlaintextLen);
        return c.bad() ? kMalformed : 0;
    }
    if (context.mode0293 != 1 && context.mode0293 != 2) return c.bad() ? kMalformed : 0;
    if (flags & 0x08) c.lv(p, r.cardEncryption, r.cardEncryptionLen);
    // The track has one place in the reply; the flag only tells whether it is plain or encrypted,
    // and so which field receives it.
    if (flags & 0x20) c.lv(p, r.trackPlaintext, r.trackPlaintextLen);
    else c.lv(p, r.trackEncryption, r.trackEncryptionLen);
    c.lv(p, r.pin, r.pinLen);
    c.lv(p, r.psamNo, r.psamNoLen);
    // Serial number and MAC are an optional tail. Two length-value fields take at least two bytes,
    // so the tail is read only when that many remain; a single leftover byte is ignored.
    if (p + 1 < c.size()) {
        c.lv(p, r.hardSerialNo, r.hardSerialNoLen);
        c.lv(p, r.mac, r.macLen);
    }
    return c.bad() ? kMalformed : 0;
}

// 09/23: the result of the second issuance.
int CorvaReplyParser::secondIssuance(CorvaReplyCursor& c, CorvaReplyRecord& r) {
    // Audio reports through the main thread and then stops the capture, whereas Bluetooth calls
    // the owner directly on this thread. The return code differs accordingly, -200 or -9.
    auto failed = [&](int code, bool wait) {
        if (audio()) {
            calldelegateIcReturnData({std::to_string(code), "", ""}, wait);
            stopRec();
            return -200;
        }
        owner_.onICResponse(code, "", "");
        return -9;
    };
    switch (r.status) {
    case kSuccess:
        break;
    case kIcFailed:
        r.status = kIcFailed;
        return failed(-1, true);
    case kUnknownSubcommand:
        if (audio()) {
            stopRec();
            return -11;
        }
        return failed(-2, false);
    default:
        // Audio reports other statuses as an error only in communication mode 2; in the other
        // modes the capture goes on and 0 is returned.
        if (audio()) {
            if (!audioMode2()) return 0;
            stopRec();
            return -12;
        }
        return failed(-3, false);
    }
    const long length = long(c.payloadLength());
    if (length > 0) {
        r.icResult = c.at(9);
        const long scriptLength = c.at(10);
        r.scriptLen = int32_t(scriptLength);
        int32_t copied = 0;
        if (scriptLength > 0) c.copy(10, scriptLength + 1, r.script, copied);
        // The result and the script length take two payload bytes, and what remains after the
        // script is the response. A payload of 12 with a script length of 4 leaves 6 bytes from
        // position 15. A script length beyond the payload makes the count negative and the reply
        // malformed.
        c.copy(size_t(11 + scriptLength), length - 2 - scriptLength, r.icResp, r.icRespLen);
    }
    if (c.bad()) return kMalformed;
    const std::string result = std::to_string(r.icResult), script = hexOf(r.script, r.scriptLen),
                      response = hexOf(r.icResp, r.icRespLen);
    if (audio()) {
        calldelegateIcReturnData({result, script, response}, false);
        stopRec();
        return -200;
    }
    owner_.onICResponse(r.icResult, script, response);
    return -9;
}

// 09/22: a terminal-parameter page, or a page of the CA public-key repair.
int CorvaReplyParser::terminalParameters(CorvaReplyCursor& c, CorvaReplyRecord& r,
                                         const CorvaCommandValues& context) {
    // 09/22 serves two purposes, and only icNewUpdate tells them apart. An error during the repair
    // is logged but leaves the flag set, so the next 09/22 reply is still taken as part of the
    // repair.
    if (context.icNewUpdate) {
        if (r.status != kSuccess) {
            fnd::Log::warning(kTag, fnd::format("ic更新出错error = %d", r.status));
            return -200;
        }
        c.copy(9, long(c.payloadLength()), r.param, r.paramLen);
        if (c.bad()) return kMalformed;
        // The payload's hex digits are read as a number, so a single byte 02 ends the repair. Any
        // other value requests the next step.
        if (fnd::text::intValue(hexOf(r.param, r.paramLen)) == 2) {
            if (audio()) {
                calldelegateParam("", true);
                stopRec();
            } else {
                publickeyRepairFinished();
            }
            // Cleared after the listener has been told; from then on 09/22 replies are
            // terminal-parameter pages again.
            commands_->context().update([](CorvaCommandValues& v) {
                v.icNewUpdate = false;
                v.pggNum = 0;
            });
        } else {
            std::weak_ptr<CorvaCommandSet> weak = commands_;
            // The next step runs on a global queue so that the parser can return first. The weak
            // reference drops it when the command set is gone by then.
            fnd::DispatchQueue::global().async([weak] {
                if (auto commands = weak.lock()) commands->publickeyRepair();
            });
        }
        return -200;
    }
    if (r.status == kSuccess) {
        c.copy(9, long(c.payloadLength()), r.param, r.paramLen);
        if (c.bad()) return kMalformed;
        const std::string param = hexOf(r.param, r.paramLen);
        // Audio delivers on the main thread and waits before it stops the capture; Bluetooth calls
        // the owner on this thread.
        if (audio()) {
            calldelegateParam(param, false);
            stopRec();
            return -8;
        }
        owner_.onLoadParam(param);
        return -200;
    }
    const bool unknown = r.status == kUnknownSubcommand;
    if (audio()) {
        if (!audioMode2()) return 0;
        stopRec();
        return unknown ? -11 : -12;
    }
    // Bluetooth has no separate error callback for parameters, so the listener gets the failure as
    // a text in place of the page.
    owner_.onLoadParam(unknown ? "-2" : "-1");
    return -200;
}

// 09/1B: the device kind; on Bluetooth also the reader's identity and key state.
int CorvaReplyParser::deviceKind(CorvaReplyCursor& c, CorvaReplyRecord& r) {
    if (audio()) {
        if (r.status == kSuccess) {
            // An empty payload names no kind, so nothing is delivered and the result is 0.
            if (c.payloadLength() == 0) return c.bad() ? kMalformed : 0;
            r.deviceKind[0] = c.at(9);
            r.deviceKindLen = 1;
            if (c.bad()) return kMalformed;
            calldelegateKind(fnd::format("%02x", r.deviceKind[0]));
            return -8;
        }
        if (!audioMode2()) return 0;
        if (r.status == kUnknownSubcommand) {
            calldelegateKind("-1");
            return 0;
        }
        stopRec();
        return -12;
    }

    if (r.status != kSuccess) return 0;
    r.deviceKind[0] = c.at(9);
    r.deviceKindLen = 1;
    const uint8_t flags = c.at(11);
    size_t p = 13;
    if (flags & 0x01) {
        // KSN and hardware serial number are filled from the same length-value field. The first
        // read uses a copy of the position, so p moves past the field only once.
        size_t again = p;
        c.lv(again, r.ksn, r.ksnLen);
        c.lv(p, r.hardSerialNo, r.hardSerialNoLen);
    }
    // The flagged fields stand in this fixed order without gaps. An absent field takes no space,
    // so the order of these tests must follow the reply.
    if (flags & 0x02) c.lv(p, r.version, r.versionLen);
    if (flags & 0x04) c.lv(p, r.bleName, r.bleNameLen);
    if (flags & 0x08) c.lv(p, r.bleVer, r.bleVerLen);
    if (flags & 0x10) c.lv(p, r.bleMac, r.bleMacLen);
    if (flags & 0x20) c.lv(p, r.verDate, r.verDateLen);
    if (flags & 0x40) {
        // A PSAM block: its length n, two status bytes, and with 90 00 the n - 2 bytes of the PSAM number.
        const long n = c.at(p);
        const uint8_t sw1 = c.at(p + 1), sw2 = c.at(p + 2);
        // With n = 10 the number is the 8 bytes from p + 3, and the key-state byte follows at p +
        // 11.
        if (sw1 == 0x90 && sw2 == 0x00) {
            c.copy(p + 3, n - 2, r.psamNo, r.psamNoLen);
            p += size_t(n) + 1;
        } else {
            p += size_t(n) + (sw1 == 0x90 ? 3 : 2);
        }
        // One bit per key, lowest first: 0x05 means that the master key and the data key are
        // initialized, but not the PIN and MAC keys.
        const uint8_t keys = c.at(p);
        r.initMasterKey = keys & 0x01;
        r.initPinKey = (keys >> 1) & 0x01;
        r.initDataKey = (keys >> 2) & 0x01;
        r.initMacKey = (keys >> 3) & 0x01;
    }
    if (c.bad()) return kMalformed;
    // The kind goes out as its two hex digits read as a number, so byte 0x12 is reported as 12.
    // The owner is called directly, and only after the whole reply was read without a bounds
    // error.
    owner_.onDeviceKind(fnd::text::intValue(fnd::format("%02x", r.deviceKind[0])));
    return 0;
}

// 02/A0 layout A: the EMV result that the adapter reads from the record.
int CorvaReplyParser::emvLayoutA(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context) {
    switch (r.status) {
    case kWaitingForCard:
        return -4;
    case kWaitingForUser:
        return audio() ? -18 : -8;
    case kIcFailed:
        return -200;
    case kSuccess:
        break;
    default:
        return 0;
    }
    r.status = 0;
    // The three flag bytes decide which of the later fields exist. As most fields have no fixed
    // position, a wrong decision at one of them shifts everything behind it.
    const uint8_t flagsB = c.at(9), flagsC = c.at(10), flagsA = c.at(11);
    r.cardType[0] = c.at(13);
    r.cardTypeLen = 1;
    size_t p = 14;
    // These two modes put a length-value card number before the flagged fields; the others
    // continue at 14.
    if (context.mode02A0 == 2 || context.mode02A0 == 3) {
        const size_t n = c.at(14);
        c.copy(15, long(n), r.cardNo, r.cardNoLen);
        p = 15 + n;
    }
    if (flagsC & 0x08) {
        if (!audio() && (flagsA & 0x40)) {
            ++p;
            c.lv(p, r.cardEncryption, r.cardEncryptionLen);
        }
        c.lv(p, r.cardPlaintext, r.cardPlaintextLen);
    }
    // One length byte normally covers the track, pan and expiry together: 60 with both present
    // leaves 60 - 4 - 8 = 48 track bytes. On Bluetooth flag 0x10 makes it count the track alone. A
    // total too small for its trailing parts gives a negative block, which the copy refuses.
    const long total = c.at(p++);
    const long expiryLength = (flagsA & 0x04) ? 4 : 0;
    const long panLength = (flagsB & 0x20) ? 0 : 8;
    const bool whole = !audio() && (flagsA & 0x10);
    const long block = whole ? total : total - expiryLength - panLength;
    if (flagsB & 0x10) c.copy(p, block, r.trackPlaintext, r.trackPlaintextLen);
    else c.copy(p, block, r.trackEncryption, r.trackEncryptionLen);
    // A negative block must not move p backwards, since converting it to size_t would wrap.
    p += size_t(std::max(0L, block));
    if (panLength) {
        c.copy(p, 8, r.pan, r.panLen);
        p += 8;
    }
    if (expiryLength) {
        c.copy(p, 4, r.expiry, r.expiryLen);
        p += 4;
    }
    if (context.mode02A0 == 1) c.lv(p, r.pin, r.pinLen);
    // Card type 1 carries a chip block, which starts two bytes further on.
    if (r.cardType[0] == 1) {
        p += 2;
        chipData(c, r, p);
    }
    if (flagsC & 0x10) c.lv(p, r.psamNo, r.psamNoLen);
    if (flagsC & 0x20) c.lv(p, r.hardSerialNo, r.hardSerialNoLen);
    // One byte before the MAC is skipped; the MAC itself has a fixed 8 bytes and needs no length.
    if (flagsB & 0x02) c.copy(p + 1, 8, r.mac, r.macLen);
    return c.bad() ? kMalformed : 0;
}

// 02/A0 layout B: the EMV result that the parser delivers as a decode result.
int CorvaReplyParser::emvLayoutB(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context) {
    switch (r.status) {
    case kWaitingForCard:
        return -4;
    case kTrackUnreadable:
        return -10;
    case kWaitingForUser:
        // Only audio tells the listener that the reader waits for the user; on Bluetooth the
        // return code alone carries it.
        if (audio()) calldelegateUser();
        return -8;
    case kIcFailed:
        fnd::Log::warning(kTag, "ic卡操作失败");
        return -9;
    case kUnknownSubcommand:
        stopRec();
        return -11;
    case kSuccess:
        break;
    default:
        return 0;
    }
    r.status = 0;
    const uint8_t flags = c.at(9);
    const size_t blockLength = c.at(14);
    c.copy(15, long(blockLength), r.cdmw, r.cdmwLen);
    if (!(flags & 0x10)) {
        // The random number ends the block: 7 - randLen bytes with flag 0x01, else 8.
        const long randomLength = (flags & 0x01) ? 7L - context.randLen : 8L;
        // The range is checked before the offset is computed, because an unsigned subtraction
        // below zero would wrap. randLen belongs to the command that was sent, so it can disagree
        // with the reply.
        if (randomLength < 0 || randomLength > long(blockLength)) {
            c.fail();
        } else {
            c.copy(15 + blockLength - size_t(randomLength), randomLength, r.random, r.randomLen);
            // Only the length is cut, so the random number no longer counts as track data. With a
            // block of 48 and 8 random bytes, 40 remain in cdmw and the random number is read from
            // 55.
            r.cdmwLen -= int32_t(randomLength);
        }
    }
    size_t p = 15 + blockLength;
    // Each flag adds three length bytes. When both are set, p passes both groups and the second
    // one gives the final track lengths.
    for (uint8_t trackFlag : {uint8_t(0x80), uint8_t(0x08)}) {
        if (flags & trackFlag) {
            r.track1Len = c.at(p);
            r.track2Len = c.at(p + 1);
            r.track3Len = c.at(p + 2);
            p += 3;
        }
    }
    c.copy(p, 4, r.expiry, r.expiryLen);
    const size_t cardLength = c.at(p + 4);
    c.copy(p + 5, long(cardLength), r.cardPlaintext, r.cardPlaintextLen);
    p += 5 + cardLength;
    // Here a set flag means that pan is missing, and the fields after it move up by 8 bytes.
    if (!(flags & 0x20)) {
        c.copy(p, 8, r.pan, r.panLen);
        p += 8;
    }
    r.cardType[0] = c.at(13);
    r.cardTypeLen = 1;
    if (r.cardType[0] == 1) chipData(c, r, p);
    c.lv(p, r.ksn, r.ksnLen);
    if (flags & 0x02) c.copy(p, 8, r.mac, r.macLen);
    if (c.bad()) return kMalformed;

    // The listener gets the result on the main thread before the capture stops. The type goes out
    // as hex digits, while a swipe reports -1.
    calldelegateICCompleted(decodeTexts(r, hexOf(r.cardType, r.cardTypeLen)));
    stopRec();
    return -5;
}

// --- Delivery operations ---

void CorvaReplyParser::calldelegateICCompleted(const std::array<std::string, 16>& texts) {
    // Matches the texts by the index order of decodeTexts, where the whole reply is last. KSN,
    // tracks, random number and pan are put in upper case; the MAC and the chip data are passed on
    // as they are.
    CorvaDecodeResult result;
    result.formatId = "d";
    result.ksn = fnd::text::uppercase(texts[0]);
    result.encTracks = fnd::text::uppercase(texts[1]);
    result.track1Length = fnd::text::intValue(texts[2]);
    result.track2Length = fnd::text::intValue(texts[3]);
    result.track3Length = fnd::text::intValue(texts[4]);
    result.randomNumber = fnd::text::uppercase(texts[5]);
    result.cardNumber = texts[6];
    result.pan = fnd::text::uppercase(texts[7]);
    result.expiryDate = texts[8];
    result.cardHolderName = texts[9];
    result.mac = texts[10];
    result.qtPlayReadBuf = texts[15];
    result.cardType = fnd::text::intValue(texts[11]);
    result.cardserial = texts[12];
    result.emvDataInfo = texts[13];
    result.cvmData = texts[14];
    onMain(true, [result](CorvaReplyOwner& owner) { owner.onDecodeCompleted(result); });
}

void CorvaReplyParser::calldelegateksn(const std::string& ksn, const std::string& version) {
    // Both callbacks are queued without waiting, so the parser may return before the listener sees
    // the KSN. The texts are captured by value and do not depend on the record.
    onMain(false, [ksn](CorvaReplyOwner& owner) { owner.onGetKsnCompleted(ksn); });
    onMain(false, [ksnAndVersion = std::vector<std::string>{ksn, version}](CorvaReplyOwner& owner) {
        owner.onGetKsnAndVersionCompleted(ksnAndVersion);
    });
}

void CorvaReplyParser::calldelegateIcReturnData(const std::array<std::string, 3>& texts, bool wait) {
    onMain(wait, [texts](CorvaReplyOwner& owner) { owner.onICResponse(fnd::text::intValue(texts[0]), texts[1], texts[2]); });
}

void CorvaReplyParser::calldelegateParam(const std::string& param, bool repairRunning) {
    onMain(true, [param, repairRunning](CorvaReplyOwner& owner) {
        // A listener that implements didfinishICUpdate gets only that call at the end of a repair.
        // One that does not is told through onLoadParam instead.
        if (repairRunning && owner.didfinishICUpdate()) return;
        owner.onLoadParam(param);
    });
}

void CorvaReplyParser::calldelegateKind(const std::string& kind) {
    onMain(true, [kind](CorvaReplyOwner& owner) { owner.onDeviceKind(fnd::text::intValue(kind)); });
}

void CorvaReplyParser::calldelegateUser() {
    onMain(true, [](CorvaReplyOwner& owner) { owner.EmvOperationWaitiing(); });
}

void CorvaReplyParser::publickeyRepairFinished() {
    // Unlike calldelegateParam, it ignores the answer, so a listener without this callback learns
    // nothing.
    onMain(true, [](CorvaReplyOwner& owner) { owner.didfinishICUpdate(); });
}

void CorvaReplyParser::onMain(bool wait, std::function<void(CorvaReplyOwner&)> call) {
    // The owner is reached through the command set when the call runs, so a queued call is dropped
    // once the command set is gone. With wait set, the parsing thread blocks until the callback
    // has returned, so it must not hold a lock that the listener needs.
    std::weak_ptr<CorvaCommandSet> weak = commands_;
    fnd::performOnThread(fnd::Thread::main(), [weak, call = std::move(call)] {
        if (auto commands = weak.lock()) call(commands->owner());
    }, wait);
}

}  // namespace corva
