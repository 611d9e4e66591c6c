/*
 * Turns typed calls into reader commands: each call builds a command with PosCmd, writes it
 * through the transport behind the weak delegate, waits for the reply and converts link code and
 * payload into a result code with optional content. Most calls run through transmit, transmitData
 * and getRsp. The two card waits also take a second reply through secondReply, and the cancels
 * pass force and may use a shorter wait. Link codes (kLink...) and result codes (kResult...) are
 * separate sets, and getRsp is the one place that maps the first to the second.
 */
#include "reader/v50/TransClient.h"

#include <chrono>
#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "reader/v50/Crypto.h"

namespace v50 {

namespace {

// Passed to readDataWait instead of the default window, for the card event of the encrypted swipe
// only; its acknowledgement still uses the default.
constexpr int kEncryptedSwipeWindowMs = 500;
constexpr int kChipDataWindowMs = 500;

}  // namespace

BtRsp TransClient::transmitData(const Command& command, bool force) {
    return transmitData(command, TransDelegate::kDefaultWindowMs, force);
}

// The lock keeps the transport alive for the whole write and wait. A write that fails returns its
// own link code at once, since no reply would follow it.
BtRsp TransClient::transmitData(const Command& command, int windowMs, bool force) {
    auto transport = delegate.lock();
    if (!transport) return BtRsp{kLinkNotConnected, std::nullopt};
    const int written = transport->writeData(command, force);
    if (written != kLinkWritten) return BtRsp{written, std::nullopt};
    return transport->readDataWait(windowMs, TransDelegate::kReplyTimeoutSeconds);
}

Rsp TransClient::transmit(const Command& command, bool force) { return getRsp(transmitData(command, force)); }

// The type of the second argument picks the overload: `true` means force with the default window,
// while an int such as 500 is a window in milliseconds. An int meant as a flag would silently
// become a window.
Rsp TransClient::transmit(const Command& command, int windowMs, bool force) {
    return getRsp(transmitData(command, windowMs, force));
}

// Link failures return early with neither header nor content. Everything else is judged by its
// payload, so a reply without raw data, or one that GetRecvBytes rejects, ends as
// kResultCheckFailed.
Rsp TransClient::getRsp(const BtRsp& raw) {
    Rsp rsp;
    switch (raw.status) {
        case kLinkNotConnected: rsp.status = kResultNotConnected; return rsp;
        case kLinkTimedOut: rsp.status = kResultTimedOut; return rsp;
        case kLinkReadBusy: rsp.status = kResultReadBusy; return rsp;
        case kLinkNothingToWrite: rsp.status = kResultSendFailed; return rsp;
        case kLinkWriteBusy: rsp.status = kResultNotReady; return rsp;
        default: break;
    }
    std::optional<fnd::Bytes> payload;
    if (raw.rawData) payload = Crypto::GetRecvBytes(*raw.rawData);
    // A payload without its result byte cannot be classified as anything but damaged.
    if (!payload || payload->empty()) {
        rsp.status = kResultCheckFailed;
        fnd::Log::debug("v50", "reply failed its check");
        return rsp;
    }
    // A one-byte payload is accepted and gives a one-byte header; the min keeps the copy inside
    // the payload.
    rsp.header.assign(payload->begin(), payload->begin() + std::min<std::ptrdiff_t>(2, std::ptrdiff_t(payload->size())));
    // Content starts at the third byte: five payload bytes give a two-byte header and three bytes
    // of content. With two bytes or fewer, content stays unset rather than empty, and waitForCard
    // relies on that to tell a chip card from a swipe.
    if (payload->size() > 2) rsp.content = fnd::Bytes(payload->begin() + 2, payload->end());
    const uint8_t result = (*payload)[0];
    // A failure code from the reader still leaves header and content filled in, so callers must
    // look at the status first.
    rsp.status = result == kReplyOk ? kResultOk : result == kReplyCancelled ? kResultCancelled : kResultRefused;
    char line[64];
    std::snprintf(line, sizeof line, "reply %02X, %zu bytes", result, payload->size());
    fnd::Log::debug("v50", line);
    // The payload may hold a PIN or track data. The copy in rsp.content lives on, and wiping that
    // one is up to the caller.
    wipe(*payload);
    return rsp;
}

// Folds every failure into nullopt, which a successful reply without content gives as well. Calls
// whose caller must tell these apart return the whole Rsp instead.
std::optional<fnd::Bytes> TransClient::data(const Rsp& rsp) {
    return rsp.status == kResultOk ? rsp.content : std::nullopt;
}

// The first reply only acknowledges the command; the second carries the card event. A failed
// acknowledgement is returned as it is, without waiting for a card.
Rsp TransClient::secondReply(Rsp first, int windowMs, fnd::TimePoint askedAt) {
    if (first.status != kResultOk) return first;
    auto transport = delegate.lock();
    if (!transport) return getRsp(BtRsp{kLinkNotConnected, std::nullopt});
    // The card wait is one wait from the ask: the card event has what the acknowledgement left of it, so a
    // card event taken for a lost acknowledgement does not start the wait again.
    const auto left = askedAt + std::chrono::seconds(TransDelegate::kReplyTimeoutSeconds) - fnd::Clock::now();
    // With the time used up, the result is a time-out without another read.
    if (left <= fnd::Duration::zero()) return getRsp(BtRsp{kLinkTimedOut, std::nullopt});
    // Rounded up because the wait takes whole seconds: 12.3 s left becomes 13, and 0.2 s becomes 1
    // instead of a zero wait. The total can therefore overrun by less than a second.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    return getRsp(transport->readDataWait(windowMs, int(seconds)));
}

// Returns plain 0 or 1, not a kResult code as SetMasterKey does.
int TransClient::SetWorkKey(fnd::ByteView key) {
    return transmit(PosCmd::buildSetWorkKeyCmd(key)).status == kResultOk ? 0 : 1;
}

std::optional<fnd::Bytes> TransClient::QueryMPosVersion() { return data(transmit(PosCmd::buildQueryV50VersionCmd())); }
int TransClient::SetV50IntoUpgrateMode(uint8_t mode) { return transmit(PosCmd::buildSwitchUpdateModeCmd(mode)).status; }

Rsp TransClient::SetMagsReaderStateOn() {
    // Taken before the command is written, so the time spent on the acknowledgement counts against
    // the card wait.
    const fnd::TimePoint askedAt = fnd::Clock::now();
    return secondReply(transmit(PosCmd::buildSetPlaintextMagsStateCmd(1)), TransDelegate::kDefaultWindowMs, askedAt);
}

// Sent with force because cancelWaitForCard calls it while SetMagsReaderStateOn may still be
// waiting for its card.
int TransClient::SetMagsReaderStateOff() { return transmit(PosCmd::buildSetPlaintextMagsStateCmd(0), true).status; }
int TransClient::SetMagsReaderStateOff(int replyTimeoutSeconds) {
    return forcedWithReplyWait(PosCmd::buildSetPlaintextMagsStateCmd(0), replyTimeoutSeconds);
}

// Like a forced transmit, but the caller sets how many seconds to wait for the answer. The answer
// is read only to take it off the link and to get its status; its content is dropped.
int TransClient::forcedWithReplyWait(const Command& command, int replyTimeoutSeconds) {
    auto transport = delegate.lock();
    if (!transport) return kResultNotConnected;
    const int written = transport->writeData(command, true);
    if (written != kLinkWritten) return getRsp(BtRsp{written, std::nullopt}).status;
    return getRsp(transport->readDataWait(TransDelegate::kDefaultWindowMs, replyTimeoutSeconds)).status;
}
int TransClient::GetSwipeCardState() { return transmit(PosCmd::buildGetSwipeStatusCmd()).status; }
int TransClient::GetCardInsertState() { return transmit(PosCmd::buildGetCardInsertStatusCmd()).status; }
int TransClient::SetICCardReaderPowerOn() { return transmit(PosCmd::buildICPowerStateCmd(1)).status; }
int TransClient::SetICCardReaderPowerOff() { return transmit(PosCmd::buildICPowerStateCmd(0)).status; }
std::optional<fnd::Bytes> TransClient::TransmitApdu(fnd::ByteView apdu) {
    return data(transmit(PosCmd::buildTransmitApduCmd(apdu)));
}
int TransClient::SetCaptureOff() { return transmit(PosCmd::buildCaptureCancelCmd(), true).status; }
int TransClient::SetCaptureOff(int replyTimeoutSeconds) {
    return forcedWithReplyWait(PosCmd::buildCaptureCancelCmd(), replyTimeoutSeconds);
}
// The first builder argument, 1 to 4, tells the four captures apart. This one returns the whole
// Rsp because enterPin ends the entry at the reader only after kResultTimedOut.
Rsp TransClient::GetInputPwd(uint8_t length) { return transmit(PosCmd::buildCaptureDataCmd(1, length)); }
std::optional<fnd::Bytes> TransClient::GetInputAmount(uint8_t length) {
    return data(transmit(PosCmd::buildCaptureDataCmd(2, length)));
}
std::optional<fnd::Bytes> TransClient::GetInputPhoneNo(uint8_t length) {
    return data(transmit(PosCmd::buildCaptureDataCmd(3, length)));
}
std::optional<fnd::Bytes> TransClient::GetInputCVV2(uint8_t length) {
    return data(transmit(PosCmd::buildCaptureDataCmd(4, length)));
}
std::optional<fnd::Bytes> TransClient::GetEncryptTrackData() { return data(transmit(PosCmd::buildGetEncryptTrackDataCmd())); }
// The first builder argument selects which of the three working keys is injected.
int TransClient::InjectPinKey(fnd::ByteView key) { return transmit(PosCmd::buildInjectWkCmd(1, key)).status; }
int TransClient::InjectMacKey(fnd::ByteView key) { return transmit(PosCmd::buildInjectWkCmd(2, key)).status; }
int TransClient::InjectDesKey(fnd::ByteView key) { return transmit(PosCmd::buildInjectWkCmd(3, key)).status; }
std::optional<fnd::Bytes> TransClient::GetPinBlock(uint8_t argument) {
    return data(transmit(PosCmd::buildGetPinBlockCmd(argument)));
}
int TransClient::CancelConfirmAmtAndGetPlainPinEx() {
    return transmit(PosCmd::buildCancelPassAmtAndGetPlaintextPinCmd(), true).status;
}
// Writes only and returns a link code, not a result code. The caller holds pinLock_ here, so
// waiting for a reply would block enterPin, which needs that lock once its own wait ends. The
// answer is picked up by the pending entry or by TakeOwedReply.
int TransClient::WriteCancelPinEntry(bool confirmAmount) {
    auto transport = delegate.lock();
    if (!transport) return kLinkNotConnected;
    return transport->writeData(
        confirmAmount ? PosCmd::buildCancelPassAmtAndGetPlaintextPinCmd() : PosCmd::buildCaptureCancelCmd(), true);
}

// Reads without writing anything first, so it must be called only when an answer is still due;
// otherwise it waits out the given seconds.
int TransClient::TakeOwedReply(int replyTimeoutSeconds) {
    auto transport = delegate.lock();
    if (!transport) return kResultNotConnected;
    return getRsp(transport->readDataWait(TransDelegate::kDefaultWindowMs, replyTimeoutSeconds)).status;
}

int TransClient::CancelConfirmAmtAndGetPlainPinEx(int replyTimeoutSeconds) {
    return forcedWithReplyWait(PosCmd::buildCancelPassAmtAndGetPlaintextPinCmd(), replyTimeoutSeconds);
}
Rsp TransClient::ConfirmAmtAndGetPlainPinEx(int32_t amount) {
    return transmit(PosCmd::buildPassAmtAndGetPlaintextPinCmd(amount));
}
Rsp TransClient::SetEncyptMagsReaderStateOn() {
    const fnd::TimePoint askedAt = fnd::Clock::now();
    return secondReply(transmit(PosCmd::buildSetEncryptMagsStateCmd(1)), kEncryptedSwipeWindowMs, askedAt);
}
int TransClient::SetEncyptMagsReaderStateOff() { return transmit(PosCmd::buildSetEncryptMagsStateCmd(0)).status; }
std::optional<fnd::Bytes> TransClient::ConfirmAmtAndGetPinblock(int32_t amount) {
    return data(transmit(PosCmd::buildPassAmtAndGetEncryptPinBlockCmd(amount)));
}
std::optional<fnd::Bytes> TransClient::GetCpuID() { return data(transmit(PosCmd::buildGetCpuIdCmd())); }
int TransClient::GetKeyCode() { return transmit(PosCmd::buildGetKeyCodeCmd()).status; }
// Returns the whole Rsp so that requestDE55 can resend after a refusal or cancel but stop at a
// link failure.
Rsp TransClient::GetICCDE55Data(std::string_view text) {
    return transmit(PosCmd::buildGetDE55DataCmd(text), kChipDataWindowMs);
}
std::optional<fnd::Bytes> TransClient::GetPinBlockEx() { return data(transmit(PosCmd::buildGetPinBlockExCmd())); }
// doIcTrans skips the first content byte too, so of a five-byte payload only the last two reach
// the record.
Rsp TransClient::GetField23PanseqNo() { return transmit(PosCmd::buildGetField23PanSeqNoCmd()); }
std::optional<fnd::Bytes> TransClient::GetReversalData() { return data(transmit(PosCmd::buildGetReversalDataCmd())); }
std::optional<fnd::Bytes> TransClient::FinishTransaction(std::string_view authData, std::string_view authCode,
                                                         std::string_view rspCode, std::string_view issuerScript,
                                                         std::string_view emvResult, std::string_view reverFlag) {
    return data(transmit(
        PosCmd::buildFinishTransactionCmd(authData, authCode, rspCode, issuerScript, emvResult, reverFlag)));
}
Rsp TransClient::GetTrack2Data() { return transmit(PosCmd::buildGetTrack2Cmd()); }
Rsp TransClient::SetPassAmount(int32_t amount) { return transmit(PosCmd::buildSetPassAmtCmd(amount)); }
Rsp TransClient::SetPassVisualPin(std::string_view pin) { return transmit(PosCmd::buildSetPassVisualPinCmd(pin)); }
std::optional<fnd::Bytes> TransClient::GetMasterKey() { return data(transmit(PosCmd::buildGetMasterKeyCmd())); }
int TransClient::SetMasterKey(fnd::ByteView key) { return transmit(PosCmd::buildSetMasterKeyCmd(key)).status; }
int TransClient::ShowBalance(uint32_t amount) { return transmit(PosCmd::buildShowBalanceCmd(amount)).status; }

}  // namespace v50
