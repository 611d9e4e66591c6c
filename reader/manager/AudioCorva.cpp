#include "reader/manager/AudioCorva.h"

#include <algorithm>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Shared.h"
#include "protocol/ModelQmOrder.h"
#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/vcom.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/CorvaStatusTexts.h"
#include "reader/manager/POSAdapterTable.h"

namespace {

constexpr const char* kSwipePrompt = "请刷卡";
constexpr const char* kTimedOut = "超时，请重试";
constexpr const char* kBadData = "数据格式错误";
constexpr const char* kKsnFailed = "获取PSAM卡号失败";
constexpr const char* kPsamFailed = "psam卡号获取失败";
constexpr const char* kCardNoFailed = "卡号获取失败";
constexpr const char* kNoHeadset = "耳机未插入";
constexpr const char* kPrintFailed = "打印机出错，无法打印";

// The driver's status codes of dataArrive without a reply.
constexpr int kUnreadable = -1;
constexpr int kNoMicrophone = -2;
constexpr int kCommandTimeout = -3;
constexpr int kPrintRefused = -4;
// The exit command's class and code, which its answer carries.
constexpr uint8_t kExitClass = 0x09;
constexpr uint8_t kExitCode = 0x07;

// The swipe detection's constants: only the card number of its answer is used.
constexpr int kSwipeCtrlMode = 11;
constexpr int kSwipeSeconds = 15;
constexpr uint8_t kCardNoRandom[3] = {0x01, 0x02, 0x03};
constexpr uint8_t kCardNoData[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
constexpr int kCardNoSeconds = 30;
constexpr int kCardReadSeconds = 60;
constexpr int kCardReadCtrlMode = 31;
constexpr size_t kMaxRandom = 10;
constexpr int kPrintPacket = 400;

// The application's driver: the Corva audio controller.
class VcomDriver : public AudioCorva::Driver {
public:
    void setEventListener(std::weak_ptr<corva::PadSwiperStateChangedListener> listener) override {
        vcom_->setEventListener(std::move(listener));
    }
    void open() override { vcom_->open(); }
    int hasHeadset() override { return vcom_->hasHeadset(); }
    void MicIn() override { vcom_->MicIn(); }
    void setMode(int sendMode, int recvMode) override { vcom_->setMode(sendMode, recvMode); }
    int Request_GetKsn() override { return vcom_->Request_GetKsn(); }
    int Request_GetExtKsn() override { return vcom_->Request_GetExtKsn(); }
    int Request_GetCardNo(int timeout) override { return vcom_->Request_GetCardNo(timeout); }
    int Request_Exit() override { return vcom_->Request_Exit(); }
    int startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data, int time) override {
        return vcom_->startDetector(ctrlMode, random, data, time);
    }
    int Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                               fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time) override {
        return vcom_->Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                             appendData, time);
    }
    int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen) override {
        return vcom_->rmPrint3(lines, pCnt, pakLen);
    }
    void StartRec() override { vcom_->StartRec(); }
    void StopRec() override { vcom_->StopRec(); }
    void dropReplyInFlight() override { vcom_->dropReplyInFlight(); }

private:
    std::shared_ptr<corva::vcom> vcom_ = corva::vcom::getInstance();
};

struct DriverChoice {
    std::shared_ptr<AudioCorva::Driver> driver;
};

// A bounded piece of a record: never more than its array holds, nothing for a negative length.
template <size_t N, class Length>
fnd::ByteView piece(const uint8_t (&data)[N], Length length) {
    return fnd::ByteView(data, size_t(std::clamp<int64_t>(int64_t(length), 0, int64_t(N))));
}

}  // namespace

std::shared_ptr<AudioCorva> AudioCorva::sharedAudioPosInstance() { return fnd::Shared<AudioCorva>::instance(); }

void AudioCorva::useDriver(std::shared_ptr<Driver> driver) {
    fnd::Shared<DriverChoice>::instance()->driver = std::move(driver);
}

void AudioCorva::install() {
    for (POSType type : {1, 2, 3}) POSAdapterTable::setAdapter(type, [] { return sharedAudioPosInstance(); });
}

void AudioCorva::init() {
    AudioBaseManager::init();
    driver_ = fnd::Shared<DriverChoice>::instance()->driver;
    if (!driver_) driver_ = std::make_shared<VcomDriver>();
    driver_->setEventListener(weakSelf<AudioCorva>());
    driver_->open();
}

fnd::Bytes AudioCorva::hexPrefix(const std::string& hex, size_t maxBytes) {
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < hex.size() && out.size() < maxBytes; i += 2) {
        const int hi = fnd::hexDigitValue(hex[i]), lo = fnd::hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

fnd::Bytes AudioCorva::orderBytes(const std::string& orderId) {
    fnd::Bytes out = hexPrefix(ReaderOrderID(orderId), kOrderBytes);
    out.resize(kOrderBytes, 0);
    return out;
}

std::vector<std::string> AudioCorva::printLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string line = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string kept = line.substr(0, 2);
        for (size_t i = kept.size(); i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c >= 0x20 && c != 0x7F) kept.push_back(line[i]);
        }
        lines.push_back(std::move(kept));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return lines;
}

// --- the adapter ---

void AudioCorva::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (manager) {
        driver_->setEventListener(weakSelf<AudioCorva>());
    } else {
        driver_->setEventListener({});
    }
    AudioBaseManager::setListener(manager);
}

// The driver learns of a re-plugged headset from its own route events, which may come after the manager's;
// a detection starts only once the manager has seen the headset, so the driver is told here.
void AudioCorva::refreshHeadset() {
    if (driver_->hasHeadset() == 1) driver_->MicIn();
}

void AudioCorva::getKsn() {
    refreshHeadset();
    setCurrentPosType(1);
    lastRead_ = Read::Ksn;
    driver_->setMode(0, 0);
    driver_->Request_GetKsn();
    driver_->StartRec();
}

void AudioCorva::getExtKsn() {
    refreshHeadset();
    setCurrentPosType(2);
    lastRead_ = Read::Ksn;
    driver_->setMode(1, 0);
    driver_->Request_GetExtKsn();
    driver_->StartRec();
}

void AudioCorva::getCardNo() {
    isGetCardNo_ = true;
    lastRead_ = Read::CardNo;
    if (currentPosType() == 1) {
        driver_->startDetector(kSwipeCtrlMode, kCardNoRandom, kCardNoData, kSwipeSeconds);
    } else {
        driver_->Request_GetCardNo(kCardNoSeconds);
    }
    driver_->StartRec();
}

void AudioCorva::getCardData() {
    isGetCardNo_ = false;
    lastRead_ = Read::CardData;
    // The new command itself ends a read the reader may still wait in.
    driver_->StopRec();
    const auto order = ModelQmOrder::shareModelOrder();
    const fnd::Bytes orderData = orderBytes(order->orderId());
    const std::string transLogo = order->transLogo;
    const POSType type = currentPosType();
    if (type == 1) {
        fnd::Bytes random = hexPrefix(transLogo, 3);
        random.resize(3, 0);
        driver_->startDetector(kSwipeCtrlMode, random, orderData, kSwipeSeconds);
        driver_->StartRec();
    } else if (type == 2 || type == 3) {
        const std::string cash = std::to_string(order->realAmount);
        const fnd::Bytes random = hexPrefix(transLogo, kMaxRandom);
        driver_->Request_ExtCtrlConOper(1, 1, 1, 1, kCardReadCtrlMode, random, fnd::view(cash), orderData,
                                        kCardReadSeconds);
        driver_->StartRec();
    }
}

// A card read given up is ended at the reader too: left waiting there, it would take the next card swiped and
// answer a phone that no longer listens, and the next read would wait for a card that is gone. What the reader
// still answers to the read given up (the exit's own reply or its time-out) then belongs to no read.
void AudioCorva::stopSwipe() {
    driver_->StopRec();
    Read read = lastRead_.load();
    if ((read == Read::CardNo || read == Read::CardData) && lastRead_.compare_exchange_strong(read, Read::None))
        driver_->Request_Exit();
}

// The reader's own part of a card read ends when it sends the card, and it stays in that read until the phone
// ends it: once the payment's outcome is known, the reader hears the exit a cancel sends, so that a card given
// after it is the next read's. A read that a cancel or the next command already ended hears nothing more.
void AudioCorva::posPaySucceed(bool, const std::string&) {
    Read read = Read::CardData;
    if (!lastRead_.compare_exchange_strong(read, Read::None)) return;
    driver_->StopRec();
    driver_->Request_Exit();
}

// A card swiped in the instant the person cancels is read by the swiper for the read cancelled, and its data
// are on the line only once the swiper has sent them, after the next read may have started: they go with the
// read the person cancelled (the card may be another person's), and the next read hears only its own card.
void AudioCorva::dropCardInFlight() { driver_->dropReplyInFlight(); }

void AudioCorva::print(const std::string& text, int pCnt) {
    if (driver_->rmPrint3(printLines(text), pCnt, kPrintPacket) != 0) {
        fnd::showAlert({kPrintFailed, "", {"确定"}, nullptr});
    }
}

// --- driver callbacks ---

void AudioCorva::onWaitingForCardSwipe() { didPOSStateTypeChange(POSStateWaitingForCard, kSwipePrompt); }

void AudioCorva::onWaitingForCardSwipeForDeZero() { didPOSStateTypeChange(POSStateWaitingForCard, kSwipePrompt); }

void AudioCorva::onTimeout() { didPOSStateTypeChange(POSStateEnded, kTimedOut); }

void AudioCorva::onError(int errorCode, const std::string&) {
    // The KSN request's own time-out, and a capture that could not start: the read would otherwise hang.
    if (errorCode == kCommandTimeout) {
        didGetKsnFaield(kKsnFailed);
    } else if (errorCode == kNoMicrophone) {
        failRead(lastRead_, kNoHeadset);
    }
}

void AudioCorva::onGetKsnCompleted(const std::string& ksn) {
    if (ksn.size() == 36) didGetKsn(ksn.substr(4, 16));
}

void AudioCorva::onDecodeCompleted(const corva::CorvaDecodeResult& result) {
    if (isGetCardNo_) {
        reportCardNo(result.cardNumber.data(), result.cardNumber.size());
        return;
    }
    const auto card = CardInfoString::corvaStripe({result.encTracks, result.randomNumber, result.ksn,
                                                   result.cardNumber, result.expiryDate, result.mac});
    if (card) {
        didGetCardData(card->cardInfo);
    } else {
        didGetCardDataFaield(kBadData);
    }
}

void AudioCorva::reportCardNo(const char* digits, size_t count) {
    if (count > 8) {
        didGetCardNo(std::string(digits, count));
    } else {
        didGetCardNoFaield(kCardNoFailed);
    }
}

void AudioCorva::dataArrive(const corva::CorvaReplyRecord* record, int status) {
    // The reader's answer to the exit of a read given up belongs to no read; it may come once the next read
    // has started, which keeps listening for its own reply.
    if (status == 0 && record && record->classCode[0] == kExitClass && record->classCode[1] == kExitCode) return;
    driver_->StopRec();
    switch (status) {
    case kCommandTimeout:
        // The exit of a read given up went unanswered: nobody waits for it.
        if (lastRead_ == Read::None) return;
        // A card read that no card or reply ended is over with the time-out; the reader found before stays
        // found, so the next read goes to it (pulling it out is heard on its own). Only a reader-number read
        // that went unanswered counts against the reader.
        if (lastRead_ != Read::CardNo && lastRead_ != Read::CardData) didGetKsnFaield(kKsnFailed);
        didPOSStateTypeChange(POSStateEnded, kTimedOut);
        return;
    case kUnreadable:
        // A reply that came garbled ends a card read as a failed read: the reader answered, so it stays
        // connected. Only a reader-number read counts it against the reader.
        if (lastRead_ == Read::CardNo || lastRead_ == Read::CardData) {
            failRead(lastRead_, kBadData);
            return;
        }
        didGetKsnFaield(kKsnFailed);
        didPOSStateTypeChange(POSStateEnded, kBadData);
        return;
    case kNoMicrophone:
    case kPrintRefused:
        return;
    default:
        break;
    }
    if (!record) return;

    const uint8_t commandClass = record->classCode[0], code = record->classCode[1];
    const uint16_t command = uint16_t(commandClass << 8 | code);
    const fnd::ByteView cardNo = piece(record->cardNo, record->cardNoLen);
    if (command == 0x0300) {
        if (!cardNo.empty()) {
            reportCardNo(reinterpret_cast<const char*>(cardNo.data()), cardNo.size());
            return;
        }
        didPOSStateTypeChange(POSStateWaitingForCard, kSwipePrompt);
    }
    if (record->status != 0) {
        // The reader refused or gave up: the read ends with its reason. A record without a command (the F2F
        // cancel) belongs to the read last started.
        const std::string reason = corvaStatusText(uint8_t(record->status));
        switch (command) {
        case 0x0280:
            failRead(Read::Ksn, reason);
            break;
        case 0x0300:
            failRead(Read::CardNo, reason);
            break;
        case 0x0293:
            failRead(Read::CardData, reason);
            break;
        case 0x0000:
            failRead(lastRead_, reason);
            break;
        default:
            break;
        }
        return;
    }

    switch (command) {
    case 0x0280: {
        const fnd::ByteView serial = piece(record->hardSerialNo, record->hardSerialNoLen);
        if (!serial.empty()) setCurrentPosType(serial.size() >= 3 && serial[2] == 0x17 ? 3 : 2);
        const fnd::ByteView psam = piece(record->psamNo, record->psamNoLen);
        if (!psam.empty()) {
            const std::string ksn = corva::BinToHex(psam);
            if (ksn.size() == 16) {
                didGetKsn(ksn);
            } else {
                didGetKsnFaield(kPsamFailed);
            }
        }
        break;
    }
    case 0x0300:
        didGetCardNoFaield(kCardNoFailed);
        break;
    case 0x0203:
        // A swipe read comes through the decoder; a swipe reply that reaches here could not be read (cut
        // or malformed), and the read ends with that.
        if (isGetCardNo_) {
            failRead(Read::CardNo, kCardNoFailed);
        } else {
            failRead(Read::CardData, kBadData);
        }
        break;
    case 0x0293: {
        const fnd::ByteView raw = piece(record->raw, record->rawLen);
        if (raw.empty()) break;
        if (const auto card = CardInfoString::corvaRaw(currentPosType(), raw)) {
            didGetCardData(card->cardInfo, card->password);
        } else {
            didGetCardDataFaield(kBadData);
        }
        break;
    }
    default:
        break;
    }
}
