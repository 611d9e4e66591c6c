#include "reader/zf200/FlogCardImpl.h"

#include <cstdlib>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "reader/zf200/DataTransmitImp.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/Tool.h"
#include "reader/zf200/arq/ArqKeyCpp.h"
#include "reader/zf200/arq/MposDialogContent.h"

namespace zf200 {

namespace {

constexpr const char* kCardPrompt = "请刷磁条卡或者插IC卡";
constexpr const char* kSwipeFailed = "刷卡失败，请按'确认'键后重新刷卡";
constexpr const char* kUserCancel = "用户取消刷卡";
constexpr const char* kNoDeviceInfo = "获取设备信息失败";
constexpr uint8_t kCancelKey = 0x1B;

size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::shared_ptr<FlogCardImpl> FlogCardImpl::getFlotCardCtr(std::shared_ptr<FlotCardListener> listener) {
    auto flow = fnd::Shared<FlogCardImpl>::instance();
    flow->setFlotListener(std::move(listener));
    return flow;
}

std::shared_ptr<FlotCardListener> FlogCardImpl::flotListener() const {
    std::lock_guard lock(m_);
    return flotListener_;
}

void FlogCardImpl::setFlotListener(std::shared_ptr<FlotCardListener> listener) {
    std::lock_guard lock(m_);
    flotListener_ = std::move(listener);
}

std::string FlogCardImpl::convertTransType(int type) {
    switch (type) {
    case 0: return "预授权交易";
    case 4: return "查询余额";
    case 5: return "转账";
    default: return "消费";
    }
}

// Start and stop.

int FlogCardImpl::startFlotCard(int type, const std::string& cash, const std::string& transNO,
                                const std::string& orderId, bool readCardNo) {
    if (transFlag_ || inTrade_) return -1;
    transFlag_ = true;
    isCanStop_ = true;
    selfStopFlot_ = false;
    myTransType_ = type;
    myReadCardNo_ = readCardNo;
    auto sender = DataTransmitImp::sharedInstance();
    {
        std::lock_guard lock(m_);
        dataBuffer_.clear();
        macBuffer_.clear();
        myTransNo_ = transNO;
        myOrderId_ = orderId;
        myCash_ = cash;
        arqLcd_ = std::make_shared<ArqLcd>(sender);
        arqMagc_ = std::make_shared<ArqMagc>(sender);
        marqEncryTion_ = std::make_shared<ArqEncryption>(sender);
        mEmvLib_ = std::make_shared<ArqEmvLib>(sender);
        mArqIcc_ = std::make_shared<ArqIcc>(sender);
    }
    ArqEmvCommon common(sender);
    if (const int r = common.emvInit(0); r < 0) {
        backOnErr(r, "evm 加载error ");
        return r;
    }
    // The loop counts as running from here: a read stopped before the queue starts it still has to leave it.
    inTrade_ = true;
    fnd::DispatchQueue::global().async([self = sharedSelf<FlogCardImpl>()] { self->processFlotCard(); });
    return 1;
}

bool FlogCardImpl::waitForLoopEnd(fnd::Duration bound) {
    std::unique_lock lock(loopLock_);
    return loopEnded_.waitFor(lock, bound, [this] { return !inTrade_.load(); });
}

void FlogCardImpl::dropCardAfterStop() {
    cardGoesWithStop_ = true;
    releaseInfo();
}

void FlogCardImpl::releaseInfo() {
    std::lock_guard lock(m_);
    cardForNextRead_.reset();
}

void FlogCardImpl::keepForNextRead(MagcCard card) {
    if (!selfStopFlot_ || cardGoesWithStop_) return;
    std::lock_guard lock(m_);
    cardForNextRead_ = std::move(card);
    cardForNextReadUntil_ = fnd::Clock::now() + std::chrono::milliseconds(kCardWaitMs);
}

std::optional<MagcCard> FlogCardImpl::takeCardForNextRead() {
    std::lock_guard lock(m_);
    auto card = std::exchange(cardForNextRead_, std::nullopt);
    if (card && fnd::Clock::now() > cardForNextReadUntil_) card.reset();
    return card;
}

void FlogCardImpl::stopFlotCard(bool byRequest) {
    // The person's stop while the reader takes the PIN or runs its chip kernel ends that step at the reader too:
    // the reader's transaction stop supersedes the request the read waits on, so the read ends at once and the
    // reader is free for the next one instead of waiting out the cardholder's PIN.
    const bool endReaderStep = byRequest && !isCanStop_ && transFlag_;
    transFlag_ = false;
    {
        std::lock_guard lock(m_);
        dataBuffer_.clear();
        macBuffer_.clear();
        myTransNo_.clear();
        myOrderId_.clear();
        iccDesPinRandom_.clear();
        myCash_.assign(1, '0');
    }
    onlyIccTrans_ = false;
    showIccAlert_ = false;
    selfStopFlot_ = byRequest;
    isCanStop_ = true;
    if (!endReaderStep) return;
    // The stop waits for the reader's answer, which comes on the main thread: from there it is sent from another.
    auto stopAtTheReader = [] { ArqEmvLib(DataTransmitImp::sharedInstance()).stopEmv(0, 0); };
    if (fnd::isMainThread()) {
        fnd::DispatchQueue::global().async(stopAtTheReader);
    } else {
        stopAtTheReader();
    }
}

double FlogCardImpl::cashValue() const {
    std::lock_guard lock(m_);
    return std::strtod(myCash_.c_str(), nullptr);
}

// The read loop.

void FlogCardImpl::processFlotCard() {
    inTrade_ = true;
    auto sender = DataTransmitImp::sharedInstance();
    std::shared_ptr<ArqLcd> lcd;
    {
        std::lock_guard lock(m_);
        lcd = arqLcd_;
    }
    if (lcd) lcd->lcdBacklight(1);
    show(kCardPrompt, cashValue());
    while (transFlag_) {
        // Waiting for the next card may always be stopped; only the steps of a card being read may not.
        isCanStop_ = true;
        if (onlyIccTrans_ && !showIccAlert_) {
            show(kCardPrompt, cashValue());
            showIccAlert_ = true;
        }
        int r = 0;
        if (transFlag_) r = processMagcFlot();
        // A reader not heard in the card wait is not waiting for the next card as far as anyone can tell:
        // waiting on for it would leave the prompt up for good, so the read ends with the link's error.
        if (r == kNoReply) {
            if (transFlag_) backOnErr(-1, ErrorCode::showErrorMsg(-1));
            break;
        }
        if (r < 0 && r != -1 && r != -4 && r != -5 && r != -9) {
            show(kSwipeFailed, 0);
            ArqKey key(sender);
            uint8_t pressed = 0;
            if (key.getKey(pressed, 6000) == 0 && pressed == kCancelKey) {
                backOnErr(-100, kUserCancel);
                break;
            }
            show(kCardPrompt, cashValue());
        }
        if (transFlag_ && (r == -9 || onlyIccTrans_)) processIccFlot(myTransType_, [&] {
            std::lock_guard lock(m_);
            return myCash_;
        }());
    }
    if (selfStopFlot_) {
        show("用户停止刷卡", cashValue());
        selfStopFlot_ = false;
        if (auto l = flotListener()) l->onBackCancelFLot();
    }
    if (auto l = flotListener()) l->onBackTransStatus(5);
    cardGoesWithStop_ = false;
    {
        std::lock_guard lock(loopLock_);
        inTrade_ = false;
    }
    loopEnded_.notifyAll();
}

// The display step: plain text lines on older firmware, a dialog on firmware that draws them.
void FlogCardImpl::transBeginShow(int type, const std::string& text, double cash, bool readCardNo) {
    auto listener = flotListener();
    std::shared_ptr<ArqLcd> lcd;
    std::string cashText;
    {
        std::lock_guard lock(m_);
        lcd = arqLcd_;
        cashText = myCash_;
    }
    if (!listener || !lcd || !listener->getConnectState()) return;
    const std::string heading = readCardNo ? "获取卡号" : convertTransType(type);
    if (!listener->isNewVersion()) {
        lcd->lcdClear();
        lcd->lcdReverse(0);
        lcd->lcdString(0, 10, "        " + heading + "      ");
        std::string body = text;
        if (!readCardNo && cash > 0) body = fnd::format("交易金额:%s\n\n%s", cashText.c_str(), text.c_str());
        lcd->lcdReverse(1);
        lcd->lcdString(0, 26, body);
        return;
    }
    MposDialogContent dialog;
    dialog.setTitle(0, heading);
    if (!readCardNo) dialog.setLine1(0, cash > 0 ? fnd::format("金额:%.2f", cash) : std::string());
    if (text.find('\n') != std::string::npos || characters(text) > 13) {
        dialog.setLine1(0, text);
        dialog.setLine2(0, "");
        dialog.setLine3(0, "");
    } else {
        dialog.setLine2(0, text);
        dialog.setLine3(0, "");
    }
    if (!dialog.line1) dialog.setLine1(0, "");
    lcd->lcdShowDialog(dialog);
}

// Errors end the read. One raised after the read was stopped (a request the stop cut short) is not reported, and
// the stop's own end stands.
void FlogCardImpl::backOnErr(int code, const std::optional<std::string>& msg) {
    if (!transFlag_) return;
    stopEmv(14);
    const std::string text = msg ? *msg : ErrorCode::showErrorMsg(code);
    if (auto l = flotListener()) l->onFlotError(code, text);
    show(fnd::format("%d:%s", code, text.c_str()), 0);
    stopFlotCard(false);
}

FlogCardImpl::Param FlogCardImpl::makeParam() {
    std::string transNo;
    {
        std::lock_guard lock(m_);
        transNo = myTransNo_;
    }
    Param p;
    p.bytes = stringToHexData(Tool::createRandStr(8) + "FF" + transNo);
    p.random.assign(p.bytes.begin(), p.bytes.begin() + 4);
    return p;
}

void FlogCardImpl::append(const fnd::Bytes& bytes, bool mac) {
    std::lock_guard lock(m_);
    dataBuffer_.insert(dataBuffer_.end(), bytes.begin(), bytes.end());
    if (mac) macBuffer_.insert(macBuffer_.end(), bytes.begin(), bytes.end());
}

fnd::Bytes FlogCardImpl::padded(std::string hex, char fill, size_t multiple) {
    if (hex.size() % multiple != 0) hex.append(multiple - hex.size() % multiple, fill);
    return stringToHexData(hex);
}

// The MAC over the record's protected fields, the device information and the order id; then the hand-over.
std::optional<fnd::Bytes> FlogCardImpl::deviceInfo() {
    // A read already stopped (by the phone, or by the link's loss, which also forgot the reader's identity) asks the
    // reader nothing more: asked again, the identity would go out over a link linked anew, over the phone's own
    // start-up of the reader.
    if (stopped()) return std::nullopt;
    auto listener = flotListener();
    const auto info = listener ? listener->getFlotDeviceInfo() : std::nullopt;
    if (!info) {
        backOnErr(-1, kNoDeviceInfo);
        return std::nullopt;
    }
    return stringToHexData(*info);
}

int FlogCardImpl::desMacData(int type, const std::string& cardNo) {
    const auto device = deviceInfo();
    if (!device) return -1;
    fnd::Bytes macInput;
    std::shared_ptr<ArqEncryption> enc;
    {
        std::lock_guard lock(m_);
        macBuffer_.insert(macBuffer_.end(), device->begin(), device->end());
        macBuffer_.insert(macBuffer_.end(), myOrderId_.begin(), myOrderId_.end());
        macInput = padded(dataToHexString(macBuffer_), '0', 16);
        enc = marqEncryTion_;
    }
    const Param param = makeParam();
    fnd::Bytes mac;
    const int r = enc ? enc->commMac(1, macInput, param.bytes, mac) : -1;
    if (r < 0) {
        backOnErr(r, fnd::format("加密MAC错误%d", r));
        return r;
    }
    if (stopped()) return 3;
    append(stringToHexData(fnd::textOf(mac)), false);
    append(param.random, false);
    std::string record;
    {
        std::lock_guard lock(m_);
        record = dataToHexString(dataBuffer_);
    }
    if (auto listener = flotListener()) listener->onBackDesData(record, cardNo, type);
    stopFlotCard(false);
    return 1;
}

// The second EMV step: the host's answer and its field 55 go to the kernel of the last chip read.
bool FlogCardImpl::sendPayResult(bool approved, const std::string& reason, const std::optional<fnd::Bytes>& filed55,
                                 int length) {
    const int given = filed55 ? std::min(length, int(filed55->size())) : 0;
    if (length > 0 && (!filed55 || given > EmvParam::kField55Capacity)) return false;
    transBeginShow(myTransType_, reason, 0, false);
    EmvParam param;
    static constexpr uint8_t kApproved[] = {'0', '0'};
    param.setAuthRespCode(kApproved, int(sizeof kApproved), 0);
    if (approved) param.setTransOnlineResult(1);
    std::shared_ptr<ArqEmvLib> lib;
    {
        std::lock_guard lock(m_);
        lib = mEmvLib_;
    }
    if (length <= 0 || !lib) return true;
    if (param.setRecvField55(filed55->data(), 0, given) != 0) return false;
    EmvReturn outcome;
    lib->startEmv(param, outcome);
    std::lock_guard lock(m_);
    mEmvReturn_ = outcome;
    return true;
}

}  // namespace zf200
