/*
 * Runs the V50 reader's exchanges one after another on a serial queue and turns the library's
 * callbacks into base class reports. Each get method goes through runRead, which numbers the read,
 * queues it and records it in read_ once it starts. The callbacks that end a read take it out of
 * read_ atomically, so a late or second report finds nothing to end. stopSwipe clears read_ and
 * marks the queued card reads as stopped before it cancels at the reader. Link changes mark the
 * connection, fail an open card read and do their window work on the main thread.
 */
#include "reader/manager/BTV50.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"

namespace {

constexpr const char* kWaitingForCard = "请插卡或刷卡";
constexpr const char* kCancelled = "已取消";
constexpr const char* kDisconnected = "设备已断开";
constexpr const char* kPsamFailed = "PSAM卡号获取失败";
constexpr const char* kCardNoFailed = "获取卡号失败，请重试";
constexpr const char* kConnectTimedOut = "连接超时";
constexpr const char* kBluetoothOff = "请开启蓝牙开关";
constexpr const char* kBadData = "数据格式错误";

// The library's error codes and the texts the adapter shows for them.
struct ErrorRow {
    int code;
    const char* text;
    bool asState;  // shown as state 2; else the open read fails with it
};
// Code 5 ends the open read as a state with "超时", while code 10 fails it with "发送指令失败". A code
// without a row here, other than kNotConnected, is ignored.
constexpr ErrorRow kErrors[] = {
    {1, "上一操作未完成", false}, {5, "超时", true},          {10, "发送指令失败", false},
    {11, "还不可以发送指令", false}, {12, "数据校验错误", true}, {13, "数据获取失败", true},
    {15, "刷卡器未就绪，请重新连接刷卡器", false},
};
// Kept out of kErrors because it also reports the lost link, whether or not a read is open.
constexpr int kNotConnected = 14;

// The application's driver: the V50 library facade.
class LibraryDriver : public BTV50::Driver {
public:
    void setDelegate(std::weak_ptr<v50::QmEMVDelegate> delegate) override { qmemv_->setDelegate(std::move(delegate)); }
    void scanBTDevice(int seconds) override { qmemv_->scanBTDevice(seconds); }
    void stopScanBT() override { qmemv_->stopScanBT(); }
    void connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout) override {
        qmemv_->connectBT(peripheral, connectTimeout);
    }
    void getDeviceInfo() override { qmemv_->getDeviceInfo(); }
    void getCardNumber() override { qmemv_->getCardNumber(); }
    void startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) override {
        qmemv_->startPOS(orderId, transLogo, cash, transactType);
    }
    bool cancelWaitForCard() override { return qmemv_->cancelWaitForCard(); }

private:
    std::shared_ptr<v50::QmEMV> qmemv_ = v50::QmEMV::sharedQmEMV();
};

// Holds the driver set by useDriver until init picks it up; left empty, init falls back to
// LibraryDriver.
struct DriverChoice {
    std::shared_ptr<BTV50::Driver> driver;
};

// Gives nullopt alike for a value that is no dictionary, a missing key and an entry that is not
// text, so callers need one check.
std::optional<std::string> textAt(const fnd::Value& value, std::string_view key) {
    const fnd::Dictionary* dict = value.dictionary();
    const fnd::Value* entry = dict ? dict->find(key) : nullptr;
    if (!entry || !entry->isText()) return std::nullopt;
    return entry->stringValue();
}

// The prefix must be given in capitals, as only the letters of the text are raised: "spple01"
// matches "SPPLE", but a prefix "spple" would match nothing.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<BTV50> BTV50::sharedAudioPosInstance() { return fnd::Shared<BTV50>::instance(); }

void BTV50::useDriver(std::shared_ptr<Driver> driver) {
    fnd::Shared<DriverChoice>::instance()->driver = std::move(driver);
}

void BTV50::install() {
    POSAdapterTable::setAdapter(25, [] { return sharedAudioPosInstance(); });
}

void BTV50::init() {
    BTBaseManager::init();
    setCurrentPosType(25);
    // The choice is read once, so a later useDriver does not change an adapter already set up.
    driver_ = fnd::Shared<DriverChoice>::instance()->driver;
    if (!driver_) driver_ = std::make_shared<LibraryDriver>();
    driver_->setDelegate(weakSelf<BTV50>());
    reads_ = fnd::DispatchQueue::serial("btv50.reads");
}

BTV50::~BTV50() {
    // The library object is shared and can outlive this adapter, so it is told to forget it. The
    // driver is null if init never ran.
    if (driver_) driver_->setDelegate({});
}

// --- the adapter ---

void BTV50::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (manager) {
        driver_->setDelegate(weakSelf<BTV50>());
    } else {
        // A detached adapter gets no more library callbacks, so a scan left running would have
        // nobody to report its readers to.
        driver_->setDelegate({});
        driver_->stopScanBT();
    }
    BTBaseManager::setListener(manager);
}

void BTV50::scanNewDevices() {
    // The delayed block holds the driver, not the adapter, so it does not prolong the adapter's
    // life. Stopping first ends any scan still running before the new one is started.
    auto driver = driver_;
    fnd::DispatchQueue::main().after(fnd::fromSeconds(kScanDelaySeconds), [driver] {
        driver->stopScanBT();
        driver->scanBTDevice(kScanSeconds);
    });
}

void BTV50::connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) {
    driver_->connectBT(peripheral, kConnectSeconds);
}

// Each read runs the reader's whole exchange before it returns, on the reads queue; its reports come
// meanwhile, from that queue (the manager takes them to the main thread). A read asked while another runs
// (the reader number that follows a link, during a card read) waits its turn and becomes the read in
// progress only when it starts, so the reports of the one running still reach the manager. A card read
// stopped before it started does not start.
void BTV50::runRead(Read read, std::function<void(Driver&)> exchange) {
    // Numbers are given when a read is asked, not when it starts, which lets stopSwipe name every
    // read asked before it. Example: read 1 runs and card read 2 waits; a stop stores 2, so read 2
    // is skipped when its turn comes, while read 3, asked later, runs.
    const uint64_t serial = ++readsAsked_;
    std::weak_ptr<BTV50> self = weakSelf<BTV50>();
    reads_->async([self, read, serial, exchange = std::move(exchange)] {
        auto adapter = self.lock();
        // Reading the reader number is exempt from the stop, since it belongs to the link and not
        // to the card read being cancelled.
        if (!adapter || (read != Read::Ksn && serial <= adapter->readsStopped_.load())) return;
        // Must be set before the exchange: the callbacks arrive while it runs, and endRead would
        // drop them all if read_ did not yet name this read.
        adapter->read_ = read;
        exchange(*adapter->driver_);
    });
}

void BTV50::getKsn() { runRead(Read::Ksn, [](Driver& d) { d.getDeviceInfo(); }); }

void BTV50::getCardNo() { runRead(Read::CardNo, [](Driver& d) { d.getCardNumber(); }); }

void BTV50::getCardData() {
    // The order's values are copied when the read is asked, as the shared order may change while
    // the read waits in the queue.
    const auto order = ModelQmOrder::shareModelOrder();
    const std::string orderId = order->orderId(), transLogo = order->transLogo;
    const int32_t cash = order->realAmount;
    // Order type 2, the balance enquiry in the other adapters, is sent as 1; the remaining types
    // are sent as 0.
    const int type = order->orderType == 2 ? 1 : 0;
    runRead(Read::CardData, [orderId, transLogo, cash, type](Driver& d) { d.startPOS(orderId, transLogo, cash, type); });
}

void BTV50::stopSwipe() {
    // The order matters: queued card reads are marked stopped and read_ is emptied before the
    // cancel goes out, so the cancel callback it causes finds no open read and reports nothing.
    readsStopped_ = readsAsked_.load();
    read_ = Read::None;
    driver_->cancelWaitForCard();
}

// --- the scan screen ---

void BTV50::posDidConnect() {
    driver_->stopScanBT();
    // This only queues the read, so the window closes without waiting for the reader's answer.
    getKsn();
    closeSearchWin();
}

void BTV50::posConnectCancel() {
    driver_->stopScanBT();
    closeSearchWin();
}

// --- library callbacks ---

bool BTV50::endRead(Read read) {
    // A failed compare_exchange overwrites its first argument, hence the copy. If a card number
    // arrives while CardData is open, this returns false and leaves CardData in progress.
    Read expected = read;
    return read_.compare_exchange_strong(expected, Read::None);
}

// Taking and clearing the read in one step keeps two callbacks on different threads from failing
// it twice; failRead receives None if nothing was open.
void BTV50::failOpenRead(const std::string& msg) { failRead(read_.exchange(Read::None), msg); }

void BTV50::onQmEMVReturnDeviceInfo(const fnd::Value& info) {
    if (!endRead(Read::Ksn)) return;
    const auto psam = textAt(info, "psamNo");
    // Only a number of exactly 16 characters is accepted; a missing or non-text entry fails the
    // same way.
    if (psam && psam->size() == 16) {
        didGetKsn(*psam);
    } else {
        didGetKsnFaield(kPsamFailed);
    }
}

void BTV50::onQmCardNumber(const std::string& cardNo) {
    if (!endRead(Read::CardNo)) return;
    // Nine characters are the shortest number accepted; eight or fewer, including an empty text,
    // fail the read.
    if (cardNo.size() > 8) {
        didGetCardNo(cardNo);
    } else {
        didGetCardNoFaield(kCardNoFailed);
    }
}

// Common end of chip and stripe reads, which differ in the key looked up and in how CardInfoString
// builds the card. endRead has already closed the read, so bad data is reported directly and not
// through failOpenRead.
void BTV50::cardData(bool chip, const fnd::Value& data) {
    if (!endRead(Read::CardData)) return;
    const auto value = textAt(data, chip ? "encIC" : "encTrack");
    if (!value || !CardInfoString::isHexBytes(*value)) {
        didGetCardDataFaield(kBadData);
        return;
    }
    const CardInfo card = CardInfoString::v50(chip, *value);
    didGetCardData(card.cardInfo, card.password);
}

void BTV50::onQmEMVICData(const fnd::Value& data) { cardData(true, data); }

void BTV50::onQmEMVTrackData(const fnd::Value& data) { cardData(false, data); }

void BTV50::onQmEMVWaitingForCard() { didPOSStateTypeChange(POSStateWaitingForCard, kWaitingForCard); }

// A read the phone stopped was told so when it stopped; the words its exchange still ends with are no read's,
// and would end the read asked after it.
void BTV50::onQmEMVPOSCancel(bool) {
    if (read_.exchange(Read::None) == Read::None) return;
    didPOSStateTypeChange(POSStateEnded, kCancelled);
}

void BTV50::onQmEMVError(int code, const std::string&) {
    if (code == kNotConnected) {
        // A read asked while no reader is linked, or a link lost during it.
        if (read_.load() != Read::Ksn) failOpenRead(kDisconnected);
        // An open reader number read is closed here without a failure text of its own; the base
        // class learns of the missing link from the call below.
        read_ = Read::None;
        onQmEMVDeviceNotConnect();
        return;
    }
    for (const ErrorRow& row : kErrors) {
        if (row.code != code) continue;
        if (row.asState) {
            // With no read open the error is dropped, so a time-out following a stop shows no
            // message.
            if (read_.exchange(Read::None) == Read::None) return;
            didPOSStateTypeChange(POSStateEnded, row.text);
        } else {
            failOpenRead(row.text);
        }
        return;
    }
}

void BTV50::onQmEMVDeviceNotConnect() {
    std::weak_ptr<BTV50> self = weakSelf<BTV50>();
    // Library callbacks may come on any thread, while the base class's link handling is run on
    // main; the weak reference covers an adapter gone by then.
    fnd::performOnMainThread([self] {
        if (auto adapter = self.lock()) adapter->isBTNotConnect();
    }, true);
}

void BTV50::onQmEMVBTFindNewPeripheral(const dev::BlePeripheralPtr& peripheral,
                                       const dev::BleAdvertisement& advertisement, int) {
    if (!peripheral) return;
    std::string name = peripheral->name();
    // Some readers may be found before their peripheral has a name, so the advertised one stands
    // in: an unnamed peripheral advertising "v50-12" is still listed.
    if (name.empty()) name = advertisement.localName.value_or("");
    if (startsWithNoCase(name, "V50") || startsWithNoCase(name, "SPPLE")) didFineNewDevices({peripheral});
}

void BTV50::onQmEMVBTConnected(const dev::BlePeripheralPtr&) {
    driver_->stopScanBT();
    std::weak_ptr<BTV50> self = weakSelf<BTV50>();
    fnd::performOnMainThread([self] {
        if (auto adapter = self.lock()) adapter->isBTConnected();
    }, true);
}

void BTV50::onQmEMVBTDisconnected() {
    setIsConnected(false);
    driver_->stopScanBT();
    // A reader number read is left out because didGetKsnFaield below reports it; failing it here
    // as well would report it twice.
    if (read_.load() != Read::Ksn) failOpenRead(kDisconnected);
    read_ = Read::None;
    didGetKsnFaield(kDisconnected);
}

void BTV50::onQmEMVBTScanTimeout() { driver_->stopScanBT(); }

// A link that never came up is reported as a failed reader number, the result the connection was
// to lead to; read_ is left untouched.
void BTV50::onQmEMVBTConnectTimeout() { didGetKsnFaield(kConnectTimedOut); }

void BTV50::onQmEMVBluetoothPowerOff() {
    setIsConnected(false);
    driver_->stopScanBT();
    // An open card read is told that Bluetooth is off, whereas the reader number failure below
    // says the device is disconnected.
    if (read_.load() != Read::Ksn) failOpenRead(kBluetoothOff);
    read_ = Read::None;
    didGetKsnFaield(kDisconnected);
    std::weak_ptr<BTV50> self = weakSelf<BTV50>();
    // Closing the window and showing the alert are screen work, so they go to the main thread; the
    // state report after them stays on the callback's own thread.
    fnd::performOnMainThread([self] {
        auto adapter = self.lock();
        if (!adapter) return;
        adapter->closeSearchWin();
        std::make_shared<ui::AlertView>(kBluetoothOff, "", std::weak_ptr<ui::AlertViewDelegate>{},
                                        std::string("确定"))
            ->show();
    }, true);
    didPOSBTStateChange(POSBTStatePoweredOff, kBluetoothOff);
}
