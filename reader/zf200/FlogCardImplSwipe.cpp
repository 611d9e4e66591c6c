// The magnetic-stripe side of the card-read flow: one swipe attempt, the fallback question for a chip card
// that was swiped, the track encryption, the PIN entry and the swipe record.
#include "reader/zf200/DataTransmitImp.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/FlogCardImpl.h"
#include "reader/zf200/Tool.h"
#include "reader/zf200/arq/ArqKeyCpp.h"
#include "reader/zf200/arq/MagcCard.h"
#include "reader/zf200/arq/PinInput_II.h"

namespace zf200 {

namespace {

constexpr const char* kUserCancel = "用户取消刷卡";
constexpr uint8_t kConfirmKey = 0x0D;
constexpr uint8_t kCancelKey = 0x1B;

}  // namespace

std::string FlogCardImpl::cardNoOfAccount(fnd::ByteView account) {
    std::string digits;
    for (char c : dataToHexString(account))
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// Results: 1 done (or ended), 3 the transaction ended at the fallback question, negative a failed attempt.
int FlogCardImpl::processMagcFlot() {
    std::shared_ptr<ArqMagc> magc;
    {
        std::lock_guard lock(m_);
        magc = arqMagc_;
    }
    if (!magc) return -1;
    MagcCard card;
    int r = 0;
    if (auto kept = takeCardForNextRead()) {
        card = std::move(*kept);
    } else {
        card.setReadFlag(7);
        card.setTimeout(kCardWaitMs);
        r = magc->magcRead(card);
    }
    if (r != 0) {
        if (r == -5) {
            backOnErr(-100, kUserCancel);
            return 1;
        }
        // The exchange itself failed: the reader's answer stayed away or failed its check.
        if (r == -1) return kNoReply;
        return r < 0 ? r : -r;
    }
    if (stopped()) {
        keepForNextRead(std::move(card));
        return 3;
    }
    isCanStop_ = false;
    const auto& track2 = card.getTrack2Data();
    if (!track2 || track2->empty()) return -1;
    const std::string cardNo = cardNoOfAccount(card.getMainAccount());
    if (myReadCardNo_) {
        show("主账号：\n" + cardNo, 0);
        if (auto l = flotListener()) l->onBankCardNo(cardNo, true);
        stopFlotCard(false);
        return 1;
    }
    const char service = char(card.getSvr()[0]);
    if (service == '2' || service == '6') {
        const int d = processDownTrans();
        if (d <= 0) return 3;
        if (d >= 2) {
            show("请刷磁条卡或者插IC卡", cashValue());
            showIccAlert_ = true;
            return -1;
        }
    }
    show("请确认卡号,卡号：\n" + cardNo, 0);
    if (auto l = flotListener()) l->onBankCardNo(cardNo, false);
    const fnd::Bytes expiry(card.getExpireDate().begin(), card.getExpireDate().end());
    desMagcData(cardNo, expiry, *track2, card.getTrack3Data());
    std::lock_guard lock(m_);
    mEmvLib_.reset();
    return 1;
}

// 1 go on with the stripe, 2 only a chip read may finish, -1 the read ended, 0 stopped meanwhile.
int FlogCardImpl::processDownTrans() {
    show("提示:请确认此卡是否纯磁条卡,如果为纯磁条卡请按确认键继续交易", 0);
    ArqKey key(DataTransmitImp::sharedInstance());
    uint8_t pressed = 0;
    const int r = key.getKey(pressed, 20000);
    if (stopped()) return 0;
    if (r == 0) {
        if (pressed == kConfirmKey) return 1;
        if (pressed == kCancelKey) {
            backOnErr(-100, kUserCancel);
            return -1;
        }
        onlyIccTrans_ = true;
        return 2;
    }
    backOnErr(-99, "降权交易限制，请插入IC卡进行交易");
    return -1;
}

int FlogCardImpl::desMagcData(const std::string& cardNo, const fnd::Bytes& expdate, const fnd::Bytes& track2,
                              const std::optional<fnd::Bytes>& track3) {
    {
        ArqKey key(DataTransmitImp::sharedInstance());
        uint8_t pressed = 0;
        const int r = key.getKey(pressed, 5000);
        if (stopped()) return 3;
        if (r == 0 && pressed == kCancelKey) {
            backOnErr(-100, kUserCancel);
            return 1;
        }
    }
    const Param param = makeParam();
    std::string t2 = fnd::textOf(track2);
    if (t2.size() < 48) t2.append(48 - t2.size(), 'F');
    std::string t3;
    if (track3) {
        t3 = fnd::textOf(*track3);
        if (t3.size() % 16 != 0) t3.append(16 - t3.size() % 16, 'F');
    }
    std::shared_ptr<ArqEncryption> enc;
    {
        std::lock_guard lock(m_);
        enc = marqEncryTion_;
    }
    fnd::Bytes cipher;
    const int r = enc ? enc->commDataEncrypt(1, stringToHexData(t2 + t3), param.bytes, cipher) : -1;
    if (r < 0) {
        backOnErr(r, ErrorCode::showErrorMsg(r));
        return r;
    }
    if (stopped()) return 3;
    appendByte(0x00);
    appendByte(int(t2.size() / 2));
    appendByte(int(t3.size() / 2));
    appendByte(0x04);
    const auto info = deviceInfo();
    if (!info) return -1;
    const fnd::Bytes& device = *info;
    appendByte(int(device.size()));
    appendByte(int(cardNo.size()));
    append(stringToHexData(fnd::textOf(cipher)), true);
    append(param.random, true);
    append(device, false);
    append(fnd::bytesOf(cardNo), false);
    if (auto listener = flotListener()) listener->onBackTransStatus(2);
    return startInputPin(cardNo, expdate);
}

int FlogCardImpl::startInputPin(const std::string& cardNo, const fnd::Bytes& expdate) {
    const Param param = makeParam();
    PinInput_II pin;
    pin.setX(53);
    pin.setY(45);
    pin.setType(1);
    pin.setTimeOutS(40);
    pin.setLimitLen(10);
    pin.setPan(cardNo);
    show("输入密码 ", cashValue());
    if (stopped()) return 3;  // the stop has gone to the reader already: no PIN entry after it
    ArqInput input(DataTransmitImp::sharedInstance());
    fnd::Bytes block;
    const fnd::TimePoint asked = fnd::Clock::now();
    const int r = input.commPinInput(1, pin, param.bytes, block);
    // The link waits for the PIN as long as the pad does: nothing heard in all that time is the cardholder's wait run
    // out (a reply garbled or cut short ends the wait sooner, and stays the link's error).
    if (r == -1 && fnd::Clock::now() - asked >= std::chrono::seconds(pin.getTimeOutS())) {
        backOnErr(kPinTimedOut, kPinTimedOutText);
        return kPinTimedOut;
    }
    if (r < 0) {
        backOnErr(r, "加密密码错误");
        return r;
    }
    if (stopped()) return 3;
    show("正在交易中,请稍后....", 0);
    appendByte(0x0C);
    append(block, true);
    append(param.random, true);
    append(expdate, false);
    if (auto l = flotListener()) l->onBackTransStatus(3);
    return desMacData(kSwipeRecord, cardNo);
}

}  // namespace zf200
