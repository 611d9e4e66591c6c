#include "reader/manager/BTDFB.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "protocol/ModelQmOrder.h"
#include "reader/corva/CorvaCommunicationManagerBase.h"
#include "reader/manager/AudioCorva.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/CorvaStatusTexts.h"
#include "reader/manager/POSAdapterTable.h"

namespace {

constexpr const char* kSwipePrompt = "请刷卡";
constexpr const char* kTimedOut = "超时，请重试";
constexpr const char* kCancelled = "已取消";
constexpr const char* kDisconnected = "设备已断开";
constexpr const char* kBluetoothOffText = "请开启蓝牙开关";
constexpr const char* kBadData = "数据格式错误";
constexpr const char* kCardNoFailed = "卡号获取失败";
constexpr const char* kPsamFailed = "psam卡号获取失败";

// The driver's status codes of dataArrive without a reply, and its link error codes.
constexpr int kCommandTimeout = -3;
constexpr int kReplyGraceSeconds = 5;  // the driver's grace after the reader's own time-out
constexpr int kLinkTimedOut = 6;
constexpr int kLinkEndedByReader = 7;
constexpr int kBluetoothOff = 14;
constexpr uint8_t kCancelOnReader = 0x0E;
// The exit command's class and code, which its answer carries, and its time-out at the reader.
constexpr uint8_t kExitClass = 0x09;
constexpr uint8_t kExitCode = 0x07;
constexpr int kExitSeconds = 4;

constexpr uint8_t kCtrlMode[4] = {0x42, 0x3A, 0x77, 0x00};
constexpr size_t kRandomBytes = 3;
constexpr size_t kMaxAppendData = 1024;

// The application's driver: the shared Corva Bluetooth command manager.
class ManagerDriver : public BTDFB::Driver {
public:
    void setCommunication(std::weak_ptr<corva::CommunicationCallBack> listener) override {
        manager_->setCommunication(std::move(listener));
    }
    void setDebug(int debug) override { manager_->setDebug(debug); }
    int searchDevices(std::shared_ptr<corva::DeviceSearchListener> listener, int timeoutMs) override {
        return manager_->searchDevices(std::move(listener), timeoutMs);
    }
    void stopSearching() override { manager_->stopSearching(); }
    int openDevice(const dev::BlePeripheralPtr& device, std::weak_ptr<corva::CommunicationCallBack> cb,
                   int timeoutMs) override {
        return manager_->openDevice(device, std::move(cb), timeoutMs);
    }
    void closeDevice() override { manager_->closeDevice(); }
    bool isConnected() override { return manager_->isConnected(); }
    int Request_GetExtKsn() override { return manager_->Request_GetExtKsn(); }
    int Request_GetCardNo(int timeout) override { return manager_->Request_GetCardNo(timeout); }
    int Request_Exit() override { return manager_->Request_Exit(); }
    int stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                        fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                        const corva::Transactioninfo& info) override {
        return manager_->stat_ChipSwiper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                         appendData, time, info);
    }

private:
    std::shared_ptr<corva::CorvaCommunicationManagerBase> manager_ =
        corva::CorvaCommunicationManagerBase::getInstance();
};

struct DriverChoice {
    std::shared_ptr<BTDFB::Driver> driver;
};

// The search listener the driver keeps: it holds the adapter weakly, as the adapter holds the driver.
class SearchForward : public corva::DeviceSearchListener {
public:
    explicit SearchForward(std::weak_ptr<BTDFB> adapter) : adapter_(std::move(adapter)) {}
    void discoverOneDevice(const dev::BlePeripheralPtr& peripheral) override {
        if (auto a = adapter_.lock()) a->discoverOneDevice(peripheral);
    }

private:
    std::weak_ptr<BTDFB> adapter_;
};

// A bounded piece of a record: never more than its array holds, nothing for a length of 0 or less. A length
// past its array marks the record bad.
template <size_t N, class Length>
fnd::ByteView piece(const uint8_t (&data)[N], Length length, bool& bad) {
    if (int64_t(length) > int64_t(N)) bad = true;
    return fnd::ByteView(data, size_t(std::clamp<int64_t>(int64_t(length), 0, int64_t(N))));
}

}  // namespace

std::shared_ptr<BTDFB> BTDFB::sharedAudioPosInstance() { return fnd::Shared<BTDFB>::instance(); }

void BTDFB::useDriver(std::shared_ptr<Driver> driver) {
    fnd::Shared<DriverChoice>::instance()->driver = std::move(driver);
}

void BTDFB::install() {
    POSAdapterTable::setAdapter(24, [] { return sharedAudioPosInstance(); });
}

void BTDFB::init() {
    BTBaseManager::init();
    setCurrentPosType(24);
    driver_ = fnd::Shared<DriverChoice>::instance()->driver;
    if (!driver_) driver_ = std::make_shared<ManagerDriver>();
    driver_->setCommunication(weakSelf<BTDFB>());
    driver_->setDebug(0);
}

BTDFB::~BTDFB() {
    if (driver_) driver_->setCommunication({});
}

bool BTDFB::isConnected() const { return driver_->isConnected(); }

// --- the adapter ---

void BTDFB::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (manager) {
        driver_->setCommunication(weakSelf<BTDFB>());
    } else {
        driver_->setCommunication({});
        driver_->stopSearching();
    }
    BTBaseManager::setListener(manager);
}

void BTDFB::scanNewDevices() {
    driver_->stopSearching();
    driver_->searchDevices(std::make_shared<SearchForward>(weakSelf<BTDFB>()), kSearchMs);
}

void BTDFB::connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) {
    std::weak_ptr<BTDFB> self = weakSelf<BTDFB>();
    fnd::Thread::detach("btdfb.open", [self, peripheral] {
        auto adapter = self.lock();
        if (!adapter) return;
        if (adapter->driver_->openDevice(peripheral, self, kOpenMs) != 0) return;
        fnd::performOnMainThread([self] {
            if (auto a = self.lock()) a->isBTConnected();
        }, true);
    });
}

void BTDFB::getKsn() {
    if (!driver_->isConnected()) {
        isBTNotConnect();
        return;
    }
    commandOut();
    read_ = Read::Ksn;
    driver_->Request_GetExtKsn();
}

void BTDFB::getCardNo() {
    if (!driver_->isConnected()) {
        isBTNotConnect();
        return;
    }
    commandOut();
    read_ = Read::CardNo;
    driver_->Request_GetCardNo(kCardNoSeconds);
}

void BTDFB::getCardData() {
    if (!driver_->isConnected()) {
        isBTNotConnect();
        return;
    }
    const auto order = ModelQmOrder::shareModelOrder();
    fnd::Bytes random = AudioCorva::hexPrefix(order->transLogo, kRandomBytes);
    random.resize(kRandomBytes, 0);
    const std::string cash = std::to_string(order->realAmount);
    const std::string orderId = order->orderId();
    const fnd::ByteView appendData = fnd::view(orderId).first(std::min(orderId.size(), kMaxAppendData));
    commandOut();
    read_ = Read::CardData;
    ++cardWait_;
    driver_->stat_ChipSwiper(1, 1, 1, 1, kCtrlMode, random, fnd::view(cash), appendData, kCardDataSeconds,
                             corva::Transactioninfo());
}

void BTDFB::stopSwipe() {
    commandOut();
    read_ = Read::None;
    driver_->Request_Exit();
}

// A command of its own ends the read whose card the reader sent.
void BTDFB::commandOut() {
    cardOut_ = false;
    endingExit_ = false;
}

// The reader's own part of a card read ends when it sends the card data, and it stays in that read until the
// phone ends it: once the payment's outcome is known, the reader hears the exit a cancel sends, so that a card
// given after it is the next read's. A read that a cancel or the next command already ended hears nothing more.
void BTDFB::posPaySucceed(bool, const std::string&) {
    if (!cardOut_.exchange(false) || !driver_->isConnected()) return;
    endingExit_ = true;
    driver_->Request_Exit();
}

// The card given in the instant the person cancels (or the PIN typed for it) may already be on its way: the
// reader sends that read's card data before it hears the exit. They go with the read cancelled (the card may
// be another person's), not with a read started again at once; the exit's answer comes after them.
void BTDFB::dropCardInFlight() {
    const uint64_t cancel = ++cancels_;
    cardInFlight_ = cancel;
    std::weak_ptr<BTDFB> self = weakSelf<BTDFB>();
    fnd::DispatchQueue::main().after(std::chrono::seconds(kExitSeconds + kReplyGraceSeconds), [self, cancel] {
        uint64_t expected = cancel;
        if (auto adapter = self.lock()) adapter->cardInFlight_.compare_exchange_strong(expected, 0);
    });
}

// --- the scan screen ---

void BTDFB::posDidConnect() {
    driver_->stopSearching();
    getKsn();
    closeSearchWin();
}

void BTDFB::posConnectCancel() {
    driver_->stopSearching();
    closeSearchWin();
}

// --- driver callbacks ---

bool BTDFB::endRead(Read read) {
    Read expected = read;
    return read != Read::None && read_.compare_exchange_strong(expected, Read::None);
}

void BTDFB::endAndFail(Read read, const std::string& msg) {
    if (endRead(read)) failRead(read, msg);
}

void BTDFB::onWaitingForCardSwipe() {
    didPOSStateTypeChange(POSStateWaitingForCard, kSwipePrompt);
    if (read_.load() == Read::CardData) armCardWait();
}

void BTDFB::armCardWait() {
    const uint64_t wait = ++cardWait_;
    std::weak_ptr<BTDFB> self = weakSelf<BTDFB>();
    fnd::DispatchQueue::main().after(std::chrono::seconds(kCardDataSeconds + kReplyGraceSeconds), [self, wait] {
        auto adapter = self.lock();
        if (adapter && adapter->cardWait_.load() == wait && adapter->endRead(Read::CardData))
            adapter->readTimedOut(Read::CardData);
    });
}

// A reader that stopped answering is let go: the link is closed, so the reader advertises again for the scan
// window that follows, and the read fails.
void BTDFB::readTimedOut(Read open) {
    if (open != Read::None) {
        driver_->closeDevice();
        failRead(open, kDisconnected);
    }
    isBTNotConnect();
}

void BTDFB::onTimeout() {
    read_ = Read::None;
    didPOSStateTypeChange(POSStateEnded, kTimedOut);
}

void BTDFB::onError(int code, const std::string&) {
    if (code == kLinkTimedOut || code == kBluetoothOff) {
        driver_->stopSearching();
        driver_->closeDevice();
        const Read open = read_.exchange(Read::None);
        didGetKsnFaield(kDisconnected);
        // A card read in progress ends too, or it would wait behind the scan window; switched-off Bluetooth
        // is named as the cause.
        if (open != Read::Ksn) failRead(open, code == kBluetoothOff ? kBluetoothOffText : kDisconnected);
    } else if (code == kLinkEndedByReader) {
        endAndFail(read_.load(), kDisconnected);
    }
}

void BTDFB::discoverOneDevice(const dev::BlePeripheralPtr& peripheral) {
    if (peripheral) didFineNewDevices({peripheral});
}

void BTDFB::dataArrive(const corva::CorvaReplyRecord* record, int status) {
    if (status == kCommandTimeout) {
        if (endingExit_.exchange(false) && read_.load() == Read::None) return;
        readTimedOut(read_.exchange(Read::None));
        return;
    }
    if (status < 0 || !record) return;
    reply(*record);
}

// The record is the driver's and is reused for the next reply: everything is taken from it here.
void BTDFB::reply(const corva::CorvaReplyRecord& record) {
    const uint16_t command = uint16_t(record.classCode[0] << 8 | record.classCode[1]);
    const Read read = command == 0x0280 ? Read::Ksn
                      : command == 0x0300 ? Read::CardNo
                      : command == 0x02A0 ? Read::CardData
                                          : Read::None;
    if (record.classCode[0] == kExitClass && record.classCode[1] == kExitCode) {
        cardInFlight_ = 0;
        endingExit_ = false;
    }
    if ((read == Read::CardNo || read == Read::CardData) && cardInFlight_.load() != 0) return;
    if (record.status != 0) {
        const auto code = uint8_t(record.status);
        const Read open = read == Read::None ? read_.load() : read;
        if (code == kCancelOnReader) {
            if (endRead(open)) didPOSStateTypeChange(POSStateEnded, kCancelled);
        } else {
            endAndFail(open, corvaStatusText(code));
        }
        return;
    }
    if (!endRead(read)) return;

    bool bad = false;
    switch (read) {
    case Read::Ksn: {
        const std::string psam = fnd::toHex(piece(record.psamNo, record.psamNoLen, bad));
        if (!bad && psam.size() == 16) {
            didGetKsn(psam);
        } else {
            didGetKsnFaield(kPsamFailed);
        }
        break;
    }
    case Read::CardNo: {
        const fnd::ByteView digits = piece(record.cardPlaintext, record.cardPlaintextLen, bad);
        if (!bad && digits.size() > 8) {
            didGetCardNo(std::string(digits.begin(), digits.end()));
        } else {
            didGetCardNoFaield(kCardNoFailed);
        }
        break;
    }
    case Read::CardData: {
        const fnd::ByteView kind = piece(record.cardType, record.cardTypeLen, bad);
        const bool swipe = !kind.empty() && (kind[0] == 0x00 || kind[0] == 0x02);
        const CardInfoString::CorvaBle pieces{
            piece(record.psamNo, record.psamNoLen, bad),
            piece(record.hardSerialNo, record.hardSerialNoLen, bad),
            piece(record.cardPlaintext, record.cardPlaintextLen, bad),
            piece(record.cardEncryption, record.cardEncryptionLen, bad),
            piece(record.trackEncryption, record.trackEncryptionLen, bad),
            piece(record.pin, record.pinLen, bad),
            piece(record.expiry, record.expiryLen, bad),
            piece(record.mac, record.macLen, bad),
            piece(record.icData, record.icDataLen, bad),
            piece(record.cardSeq, record.cardSeqLen, bad),
            !swipe,
        };
        const auto card = bad ? std::nullopt : CardInfoString::corvaBle(pieces);
        if (card) {
            cardOut_ = true;
            didGetCardData(card->cardInfo, card->password);
        } else {
            didGetCardDataFaield(kBadData);
        }
        break;
    }
    case Read::None:
        break;
    }
}
