// The card operations of the facade: card number, swipe and chip transactions, pay result, cancels and
// the balance display.
#include <utility>

#include "platform/foundation/Log.h"
#include "reader/v50/Crypto.h"
#include "reader/v50/PosUtils.h"
#include "reader/v50/QmEMVEx.h"
#include "reader/v50/V50Records.h"

namespace v50 {

namespace {

constexpr const char* kBadTrack = "非法磁道数据";
constexpr const char* kChipDataMissing = "获取IC卡数据错误";
constexpr const char* kNotPrepared = "刷卡器未就绪，请重新连接刷卡器";
// The reader asks for a PIN and an amount before it gives up chip data, also when only the card number
// is wanted; it is given this PIN and 100.
constexpr const char* kCardNumberVisualPin = "480719";
constexpr int32_t kCardNumberAmount = 100;
constexpr const char* kCardNumberDE55Text = "001108";
constexpr int kDE55Resends = 3;
constexpr size_t kMaxTrack = 139;
// How long the reader-off after a card wait that ran out, and the cancel after a PIN entry that ran out, wait
// for their answer: a reader that answers takes a moment, and its answer must not be left to pass for the answer
// to the next command; a reader that answered nothing in the wait is not waited for as long again.
constexpr int kReaderOffReplySeconds = 1;

std::string text(const std::optional<fnd::Bytes>& content) { return content ? fnd::textOf(*content) : std::string(); }

// The chip track: track 2 up to its first "|" (all of it without one).
std::string chipTrackOf(const std::string& track2) { return GetTrack(track2).value_or(track2); }

}  // namespace

template <class Operation>
void QmEMVEx::guarded(Operation operation) {
    bool idle = true;
    if (!isOperateFinish_.compare_exchange_strong(idle, false)) {
        error(kErrorBusy, "上一操作未完成");
        return;
    }
    operation();
    isOperateFinish_ = true;
}

QmEMVEx::CardWait QmEMVEx::waitForCard(std::string& trackText) {
    if (!checkDeviceConnectStatus()) return CardWait::Stopped;
    isReadCard_ = true;
    Rsp rsp = transClient_->SetMagsReaderStateOn();
    if (rsp.status != kResultOk) {
        // A wait that ran out is over at its time-out: the reader is switched off, and its answer, which a
        // reader that answered nothing in the wait would keep as long again, is waited for a second at most.
        if (!(rsp.status == kResultTimedOut ? switchCardReaderOff() : cancelWaitForCard())) {
            isReadCard_ = false;
            return CardWait::Stopped;
        }
        isCancelWaitForCard_ = false;
    }
    isReadCard_ = false;
    if (isCancelWaitForCard_.exchange(false)) return CardWait::Stopped;
    if (!checkRsp(rsp, "启动刷卡")) return CardWait::Stopped;
    if (!rsp.content) return CardWait::Chip;
    trackText = fnd::textOf(*rsp.content);
    wipe(*rsp.content);
    return CardWait::Swiped;
}

QmEMVEx::PinEntry QmEMVEx::enterPin(int32_t cash, int transactType) {
    const bool confirmAmount = transactType != 1;
    {
        std::lock_guard lock(pinLock_);
        pinWait_ = confirmAmount ? PinWait::ConfirmAmount : PinWait::Plain;
    }
    Rsp rsp = confirmAmount ? transClient_->ConfirmAmtAndGetPlainPinEx(cash) : transClient_->GetInputPwd(6);
    bool cancelled;
    {
        std::lock_guard lock(pinLock_);
        pinWait_ = PinWait::None;
        cancelled = std::exchange(isCancelPinInput_, false);
    }
    if (cancelled) return pinEntryCancelled(rsp);
    if (rsp.status != kResultOk) {
        if (rsp.status == kResultTimedOut && !endPinEntry(confirmAmount)) return {};
        checkRsp(rsp, "获取密码");
        return {};
    }
    if (!rsp.content || rsp.content->empty()) {
        error(kErrorCardData, failureMessage("获取密码", "指令执行失败"));
        return {};
    }
    PinEntry entry{true, fnd::textOf(*rsp.content)};
    wipe(*rsp.content);
    return entry;
}

QmEMVEx::PinEntry QmEMVEx::pinEntryCancelled(Rsp& rsp) {
    if (rsp.content) wipe(*rsp.content);
    // The cancel ended the entry at the reader, whose answer to it was the entry's; any other answer came before
    // the cancel arrived, and the cancel's own answer is still owed.
    if (rsp.status != kResultCancelled) transClient_->TakeOwedReply(kReaderOffReplySeconds);
    if (auto d = delegate()) d->onQmEMVPOSCancel(true);
    return {};
}

// Sent again while the reader answers it with a failure of its own. A reply lost or damaged on the link is not
// asked for again: each ask would wait out the link as long again (a minute for a reader fallen silent), and
// the read ends with the link's word at once.
Rsp QmEMVEx::requestDE55(const std::string& text) {
    const auto refused = [](const Rsp& r) { return r.status == kResultRefused || r.status == kResultCancelled; };
    Rsp rsp = transClient_->GetICCDE55Data(text);
    for (int resend = 0; resend < kDE55Resends && refused(rsp); ++resend) rsp = transClient_->GetICCDE55Data(text);
    return rsp;
}

void QmEMVEx::getCardNumber() {
    guarded([&] {
        std::string trackText;
        const CardWait wait = waitForCard(trackText);
        if (wait == CardWait::Stopped) return;
        std::string track2;
        if (wait == CardWait::Swiped) {
            track2 = GetTrack2AndTrack3(trackText).track2.value_or(std::string());
            wipe(trackText);
        } else {
            if (!checkRsp(transClient_->SetPassVisualPin(kCardNumberVisualPin), "传送密码")) return;
            if (!checkRsp(transClient_->SetPassAmount(kCardNumberAmount), "传送金额")) return;
            Rsp de55 = requestDE55(kCardNumberDE55Text);
            if (!checkRsp(de55, "获取55域数据")) return;
            if (!de55.content) return error(kErrorCardData, "获取55数据错误");
            Rsp chip = transClient_->GetTrack2Data();
            if (!checkRsp(chip, "获取IC卡数据")) return;
            if (!chip.content) return error(kErrorCardData, kChipDataMissing);
            track2 = chipTrackOf(text(chip.content));
        }
        auto info = GetCardInfo(track2);
        wipe(track2);
        if (auto d = delegate()) d->onQmCardNumber(info ? info->pan : std::string());
    });
}

void QmEMVEx::startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) {
    guarded([&] {
        if (!checkDeviceConnectStatus()) return;
        // Without a checked master key no card record can be made: no card is asked for.
        if (!hasMasterKey()) return error(kErrorNotPrepared, kNotPrepared);
        std::string trackText;
        switch (waitForCard(trackText)) {
            case CardWait::Stopped: return;
            case CardWait::Swiped: doSwipeTrans(trackText, orderId, transLogo, cash, transactType); break;
            case CardWait::Chip: doIcTrans(orderId, transLogo, cash, transactType); break;
        }
        wipe(trackText);
    });
}

void QmEMVEx::doSwipeTrans(const std::string& trackText, const std::string& orderId, const std::string& transLogo,
                           int32_t cash, int transactType) {
    Tracks tracks = GetTrack2AndTrack3(trackText);
    std::string track2 = tracks.track2.value_or(std::string()), track3 = tracks.track3.value_or(std::string());
    TerminalIdentity id = identity();
    const std::string trackRandom = GenUnpredictableNumber(kRandomLength);
    std::optional<EncryptedCard> card;
    if (track2.size() <= kMaxTrack && track3.size() <= kMaxTrack)
        card = GetEncryptMagsData(track2, track3, trackRandom, transLogo, id.masterKey);
    const size_t track3Length = track3.size();
    wipe(track2);
    wipe(track3);
    if (!card || card->pan.size() < 16 || card->expiry.size() < 4) {
        wipe(id.masterKey);
        return error(kErrorCardData, kBadTrack);
    }
    PinEntry pin = enterPin(cash, transactType);
    if (!pin.ok) return wipe(id.masterKey);
    const std::string pinRandom = GenUnpredictableNumber(kRandomLength);
    auto pinCipher = GetEncryptPinData(pin.pin, pinRandom, transLogo, id.masterKey, card->pan);
    wipe(pin.pin);
    const std::string macRandom = GenUnpredictableNumber(kRandomLength);
    std::optional<std::string> mac;
    if (pinCipher)
        mac = GetEncryptMacData({card->cipher, trackRandom, *pinCipher, pinRandom, id.terminalId, id.psamId, orderId},
                                macRandom, transLogo, id.masterKey);
    wipe(id.masterKey);
    if (!mac) return error(kErrorCardData, kBadTrack);
    const std::string record = V50TrackRecord({card->cipher, trackRandom, track3Length, id.terminalId, id.psamId,
                                               card->pan, *pinCipher, pinRandom, card->expiry, *mac, macRandom});
    if (record.size() > kMaxRecord) return error(kErrorCardData, kBadTrack);
    fnd::Log::debug("v50", "swipe record ready, " + std::to_string(record.size()) + " characters");
    if (auto d = delegate())
        d->onQmEMVTrackData(fnd::Value(fnd::Dictionary{
            {"encTrack", record}, {"pan", card->pan}, {"expireDate", card->expiry}, {"psamNo", id.psamId}}));
}

void QmEMVEx::doIcTrans(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) {
    PinEntry pin = enterPin(cash, transactType);
    if (!pin.ok) return;
    const bool sent = checkRsp(transClient_->SetPassVisualPin(pin.pin), "传送密码") &&
                      checkRsp(transClient_->SetPassAmount(cash), "传送金额");
    if (!sent) return wipe(pin.pin);
    Rsp de55 = requestDE55(transLogo);
    if (!checkRsp(de55, "获取55域数据")) return wipe(pin.pin);
    if (!de55.content) {
        wipe(pin.pin);
        return error(kErrorCardData, "获取55域数据错误");
    }
    Rsp chip = transClient_->GetTrack2Data();
    if (!checkRsp(chip, "获取IC卡数据")) return wipe(pin.pin);
    if (!chip.content) {
        wipe(pin.pin);
        return error(kErrorCardData, kChipDataMissing);
    }
    Rsp sequence = transClient_->GetField23PanseqNo();
    if (!checkRsp(sequence, "获取卡序列号")) return wipe(pin.pin);
    if (!sequence.content) {
        wipe(pin.pin);
        return error(kErrorCardData, "获取卡序列号错误");
    }
    std::string chipTrack = chipTrackOf(text(chip.content));
    wipe(*chip.content);
    std::string de55Text = fnd::toHex(*de55.content);
    TerminalIdentity id = identity();
    const std::string chipRandom = GenUnpredictableNumber(kRandomLength);
    auto card = GetEncryptICCData(chipTrack, de55Text, chipRandom, transLogo, id.masterKey);
    wipe(chipTrack);
    wipe(de55Text);
    const std::string cardNoRandom = GenUnpredictableNumber(kRandomLength);
    const std::string pinRandom = GenUnpredictableNumber(kRandomLength);
    const std::string macRandom = GenUnpredictableNumber(kRandomLength);
    std::optional<std::string> cardNoCipher, pinCipher, mac;
    if (card && card->cipher.size() <= kMaxChipCipher) {
        cardNoCipher = GetEncryptCardNo(card->pan, cardNoRandom, transLogo, id.masterKey);
        pinCipher = GetEncryptPinData(pin.pin, pinRandom, transLogo, id.masterKey, card->pan);
    }
    wipe(pin.pin);
    if (cardNoCipher && pinCipher)
        mac = GetEncryptICCMacData(
            {card->cipher, chipRandom, *pinCipher, pinRandom, id.terminalId, id.psamId, orderId}, macRandom,
            transLogo, id.masterKey);
    wipe(id.masterKey);
    if (!mac) return error(kErrorCardData, kChipDataMissing);
    const fnd::Bytes& seq = *sequence.content;
    const std::string record =
        V50ChipRecord({card->cipher, chipRandom, id.terminalId, id.psamId, *cardNoCipher, cardNoRandom,
                       seq.empty() ? std::string() : fnd::textOf(fnd::ByteView(seq).subspan(1)), *pinCipher,
                       pinRandom, card->expiry, *mac, macRandom});
    if (record.size() > kMaxRecord) return error(kErrorCardData, kChipDataMissing);
    fnd::Log::debug("v50", "chip record ready, " + std::to_string(record.size()) + " characters");
    if (auto d = delegate())
        d->onQmEMVICData(fnd::Value(fnd::Dictionary{
            {"encIC", record}, {"pan", card->pan}, {"expireDate", card->expiry}, {"psamNo", id.psamId}}));
}

void QmEMVEx::sendPayResultWithAuthData(const std::string& authData, const std::string& authCode,
                                        const std::string& rspCode, const std::string& issuerScript,
                                        const std::string& emvResult, const std::string& reverFlag) {
    guarded([&] {
        if (blueToothSDK_->isBlueToothConnected())
            transClient_->FinishTransaction(authData, authCode, rspCode, issuerScript, emvResult, reverFlag);
    });
}

bool QmEMVEx::cancelWaitForCard() {
    if (!checkDeviceConnectStatus()) return false;
    if (isReadCard_) {
        // Marked before the command goes out, so the wait that the reply ends always sees it.
        isCancelWaitForCard_ = true;
        transClient_->SetMagsReaderStateOff();
        return true;
    }
    // A read past its card, at the reader's pad: the PIN entry is ended at the reader too, or it would keep the
    // reader (and the next read) waiting for a PIN nobody will type.
    std::lock_guard lock(pinLock_);
    if (pinWait_ != PinWait::None && !isCancelPinInput_) {
        isCancelPinInput_ = true;
        transClient_->WriteCancelPinEntry(pinWait_ == PinWait::ConfirmAmount);
    }
    return true;
}

bool QmEMVEx::switchCardReaderOff() {
    if (!checkDeviceConnectStatus()) return false;
    transClient_->SetMagsReaderStateOff(kReaderOffReplySeconds);
    return true;
}

bool QmEMVEx::cancelPinInput() {
    if (!checkDeviceConnectStatus()) return false;
    transClient_->SetCaptureOff();
    return true;
}

bool QmEMVEx::endPinEntry(bool confirmAmount) {
    if (!checkDeviceConnectStatus()) return false;
    if (confirmAmount) {
        transClient_->CancelConfirmAmtAndGetPlainPinEx(kReaderOffReplySeconds);
    } else {
        transClient_->SetCaptureOff(kReaderOffReplySeconds);
    }
    return true;
}

bool QmEMVEx::cancelConfirm() {
    if (!checkDeviceConnectStatus()) return false;
    transClient_->CancelConfirmAmtAndGetPlainPinEx();
    return true;
}

bool QmEMVEx::showBalance(uint32_t amount) { return transClient_->ShowBalance(amount) == kResultOk; }

}  // namespace v50
