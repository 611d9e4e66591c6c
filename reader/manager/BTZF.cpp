#include "reader/manager/BTZF.h"

#include <mutex>

#include "common/MsgHelp.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Application.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/zf200/ZkBTManager.h"

namespace {

constexpr const char* kWaitingForCard = "请刷卡或插卡";
constexpr const char* kDisconnected = "设备已断开";
constexpr const char* kBluetoothOff = "请开启蓝牙开关";
constexpr const char* kInitFailed = "设备初始化失败";
constexpr const char* kPsamFailed = "获取失败";
constexpr const char* kCardNoStartFailed = "刷卡初始化失败，请重试";
constexpr const char* kCardNoFailed = "获取卡号失败，请重试";
constexpr const char* kCardDataStartFailed = "调取刷卡初始化失败";
constexpr const char* kCancelled = "已取消";
constexpr const char* kBadData = "数据格式错误";
constexpr const char* kReadFailed = "读卡失败，请重试";
constexpr const char* kApproved = "交易成功，请按确认键返回";
constexpr const char* kDeclined = "交易失败";
constexpr int kReaderWaits = 1;
constexpr int kInitialised = 1;
constexpr int kSale = 2;
constexpr int kBalanceEnquiry = 4;

// The application's driver: the one zf200 controller. The controller holds its listener (this adapter), so
// the driver holds the controller weakly and asks for it again after a release dropped it.
class ControllerDriver : public BTZF::Driver {
public:
    explicit ControllerDriver(std::weak_ptr<zf200::MposMainListener> listener) : listener_(std::move(listener)) {
        (void)main();
    }
    void setMposMainListener(std::shared_ptr<zf200::MposMainListener> listener) override {
        {
            std::lock_guard lock(m_);
            listener_ = listener;
        }
        main()->setMposMainListener(std::move(listener));
    }
    void startScanDevice() override { main()->startScanDevice(); }
    void stopScanDevice() override { main()->stopScanDevice(); }
    int conectionDevice(const dev::BlePeripheralPtr& peripheral) override { return main()->conectionDevice(peripheral); }
    int sendNullContent(int timeOutMs) override { return main()->sendNullContent(timeOutMs); }
    int finishInitDevice(const std::string& terminaName, const std::string& merchId,
                         const std::string& merchName) override {
        return main()->finishInitDevice(terminaName, merchId, merchName);
    }
    std::shared_ptr<zf200::MyDevice> getDeviceInfo() override { return main()->getDeviceInfo(); }
    int getTextPan() override { return main()->getTextPan(); }
    int startPos(const std::string& orderId, const std::string& transLogo, const std::string& cash,
                 int tanstype) override {
        return main()->startPos(orderId, transLogo, cash, tanstype);
    }
    int cancelWaitForCard() override { return main()->cancelWaitForCard(); }
    void dropCardInFlight() override { main()->dropCardInFlight(); }
    bool bluetoothOff() override { return zf200::ZkBTManager::BTIsPoweredOff(); }
    int sendPayResult(bool result, const std::string& desc, const std::optional<fnd::Bytes>& filed55,
                      int length) override {
        return main()->sendPayResult(result, desc, filed55, length);
    }
    void releaseDevice() override { main()->releaseDevice(); }

private:
    std::shared_ptr<zf200::MposMain> main() {
        std::lock_guard lock(m_);
        if (auto controller = main_.lock()) return controller;
        auto controller = zf200::MposMain::getMposMain(listener_.lock());
        main_ = controller;
        return controller;
    }
    std::mutex m_;
    std::weak_ptr<zf200::MposMainListener> listener_;
    std::weak_ptr<zf200::MposMain> main_;
};

struct DriverChoice {
    std::shared_ptr<BTZF::Driver> driver;
};

std::string setting(const char* key) { return fnd::Settings::current().text(key).value_or(""); }

}  // namespace

std::shared_ptr<BTZF> BTZF::sharedAudioPosInstance() { return fnd::Shared<BTZF>::instance(); }

void BTZF::useDriver(std::shared_ptr<Driver> driver) {
    fnd::Shared<DriverChoice>::instance()->driver = std::move(driver);
}

void BTZF::install() {
    POSAdapterTable::setAdapter(23, [] { return sharedAudioPosInstance(); });
}

std::string BTZF::yuan(int64_t fen) { return fnd::format("%0.2lf", double(fen) / 100.0); }

void BTZF::init() {
    BTBaseManager::init();
    setCurrentPosType(23);
    queue_ = fnd::DispatchQueue::serial("btzf.reader");
    driver_ = fnd::Shared<DriverChoice>::instance()->driver;
    if (driver_) {
        driver_->setMposMainListener(std::static_pointer_cast<zf200::MposMainListener>(weakSelf<BTZF>().lock()));
    } else {
        driver_ = std::make_shared<ControllerDriver>(std::weak_ptr<zf200::MposMainListener>(weakSelf<BTZF>()));
    }
}

// --- the adapter ---

void BTZF::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    driver_->setMposMainListener(manager ? std::static_pointer_cast<zf200::MposMainListener>(weakSelf<BTZF>().lock())
                                         : nullptr);
    btConnected_ = false;
    BTBaseManager::setListener(manager);
}

void BTZF::scanNewDevices() {
    auto driver = driver_;
    fnd::DispatchQueue::main().after(fnd::fromSeconds(kScanDelaySeconds), [driver] {
        fnd::DispatchQueue::global().async([driver] { driver->startScanDevice(); });
    });
}

void BTZF::connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) {
    driver_->stopScanDevice();
    auto driver = driver_;
    fnd::DispatchQueue::global().async([driver, peripheral] { driver->conectionDevice(peripheral); });
}

void BTZF::getKsn() {
    if (!btConnected_) {
        isBTNotConnect();
        return;
    }
    readPsam();
}

void BTZF::readPsam() {
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    auto driver = driver_;
    queue_->async([self, driver] {
        std::shared_ptr<zf200::MyDevice> device;
        bool found = false;
        for (int attempt = 0; attempt < kPsamTries && !found; ++attempt) {
            // A reader answering from a bad record answers alike at once: give it a moment between tries.
            if (attempt > 0) fnd::sleepFor(fnd::fromSeconds(kPsamRetrySeconds));
            device = driver->getDeviceInfo();
            found = device && device->psam.size() == 16;
        }
        if (!found) driver->releaseDevice();
        fnd::DispatchQueue::main().async([self, device, found] {
            auto adapter = self.lock();
            if (!adapter) return;
            if (found) {
                adapter->didGetKsn(device->psam);
            } else {
                adapter->didGetKsnFaield(kPsamFailed);
            }
            if (device && device->needUpdate == 1) adapter->offerFirmwareUpdate();
        });
    });
}

void BTZF::offerFirmwareUpdate() {
    auto alert = std::make_shared<ui::AlertView>("固件更新", "您的固件需要更新，请点击“确定”下载更新程序",
                                                 weakSelf<BTZF>(), std::string("取消"), std::vector<std::string>{"确定"});
    alert->show();
}

void BTZF::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    if (buttonIndex == 1) ui::Application::shared()->openURL(setting("zf200.firmwareUpdateHost") + kUpdatePath);
}

void BTZF::getCardNo() {
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    auto driver = driver_;
    read_ = Read::CardNo;
    const uint64_t serial = ++readSerial_;
    queue_->async([self, driver, serial] {
        const int result = driver->getTextPan();
        const bool stopped = result == kReaderWaits && stopAStoppedStart(self, *driver, serial);
        fnd::DispatchQueue::main().async([self, result, serial, stopped] {
            auto adapter = self.lock();
            if (!adapter || stopped) return;
            if (result == kReaderWaits) {
                adapter->didPOSStateTypeChange(POSStateWaitingForCard, kWaitingForCard);
            } else if (adapter->endRead(Read::CardNo, serial)) {
                adapter->didGetCardNoFaield(kCardNoStartFailed);
            }
        });
    });
}

void BTZF::getCardData() {
    // The order is read here, on main, before the hand-off.
    const auto order = ModelQmOrder::shareModelOrder();
    const std::string orderId = order->orderId(), transLogo = order->transLogo, cash = yuan(order->realAmount);
    const int type = order->orderType == 2 ? kBalanceEnquiry : kSale;
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    auto driver = driver_;
    read_ = Read::CardData;
    const uint64_t serial = ++readSerial_;
    queue_->async([self, driver, orderId, transLogo, cash, type, serial] {
        const int result = driver->startPos(orderId, transLogo, cash, type);
        const bool stopped = result == kReaderWaits && stopAStoppedStart(self, *driver, serial);
        fnd::DispatchQueue::main().async([self, result, serial, stopped] {
            auto adapter = self.lock();
            if (!adapter) return;
            MsgHelp::defaultMsgHelp()->stopHUDmessage();
            if (stopped) return;
            if (result == kReaderWaits) {
                adapter->didPOSStateTypeChange(POSStateWaitingForCard, kWaitingForCard);
            } else if (adapter->endRead(Read::CardData, serial)) {
                adapter->didPOSStateTypeChange(POSStateEnded, kCardDataStartFailed + std::to_string(result));
            }
        });
    });
}

// The phone's stop may reach the controller while the read it stops is still starting, before there is a read to
// stop, and so be lost: the reader would then wait for a card nobody gives and refuse the next read as busy. Run on
// the adapter's queue once the start is back, before any later read starts: a read stopped since it was asked is
// stopped now. True when it was.
bool BTZF::stopAStoppedStart(const std::weak_ptr<BTZF>& self, Driver& driver, uint64_t serial) {
    auto adapter = self.lock();
    if (!adapter || adapter->stoppedSerial_.load() < serial) return false;
    driver.cancelWaitForCard();
    if (adapter->cardDroppedSerial_.load() >= serial) driver.dropCardInFlight();
    return true;
}

void BTZF::stopSwipe() {
    read_ = Read::None;
    stoppedSerial_ = readSerial_.load();
    auto driver = driver_;
    fnd::DispatchQueue::global().async([driver] { driver->cancelWaitForCard(); });
}

// The reader's card wait outlasts the phone's stop, and a card it takes then is kept for the next read (an order
// dropped for a new one). One given as the person cancels goes with the read cancelled (the card may be another
// person's): the next read asks for its own.
void BTZF::dropCardInFlight() {
    cardDroppedSerial_ = stoppedSerial_.load();
    driver_->dropCardInFlight();
}

void BTZF::posPaySucceed(bool approved, const std::string&) {
    auto driver = driver_;
    queue_->async([driver, approved] { driver->sendPayResult(approved, approved ? kApproved : kDeclined, {}, 0); });
}

// --- the scan screen ---

void BTZF::posDidConnect() {
    driver_->stopScanDevice();
    getKsn();
    closeSearchWin();
}

void BTZF::posConnectCancel() {
    driver_->stopScanDevice();
    closeSearchWin();
}

// --- controller callbacks ---

bool BTZF::endRead(Read read) {
    Read expected = read;
    return read_.compare_exchange_strong(expected, Read::None);
}

// A failed start may come back after its failure was reported and the person has started the next read
// (the controller reports a failed start before it is done with the reader): that result is no longer this
// read's, and ending the next read with it would leave the reader reading a card nobody waits for.
bool BTZF::endRead(Read read, uint64_t serial) { return serial == readSerial_ && endRead(read); }

void BTZF::onDeviceConnected() {
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    fnd::DispatchQueue::main().after(fnd::fromSeconds(kInitDelaySeconds), [self] {
        if (auto adapter = self.lock()) adapter->initialiseReader();
    });
}

void BTZF::initialiseReader() {
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    auto driver = driver_;
    const std::string terminal = setting("zf200.terminalNumber"), merchant = setting("zf200.merchantNumber"),
                      name = setting("zf200.merchantName");
    queue_->async([self, driver, terminal, merchant, name] {
        const bool linked = driver->sendNullContent(kLinkTestMs) >= 0;
        const bool ready = linked && driver->finishInitDevice(terminal, merchant, name) == kInitialised;
        fnd::performOnMainThread([self, ready] {
            auto adapter = self.lock();
            if (!adapter) return;
            if (!ready) {
                adapter->didGetKsnFaield(kInitFailed);
            } else if (!adapter->btConnected_) {
                adapter->btConnected_ = true;
                adapter->isBTConnected();
            }
        }, true);
    });
}

void BTZF::onDeviceDisConnected() {
    setIsConnected(false);
    btConnected_ = false;
    const bool readOpen = read_.exchange(Read::None) != Read::None;
    // A read cut off by the phone's Bluetooth being switched off says so: the reader is not at fault.
    const char* reason = driver_->bluetoothOff() ? kBluetoothOff : kDisconnected;
    didGetCardDataFaield(reason);
    didGetCardNoFaield(reason);
    didGetKsnFaield(kDisconnected);
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    // A read cut off is told by its own failure; the lost link alone gets its alert. One event, one alert.
    if (!readOpen) MsgHelp::alertTitle(kDisconnected, "");
}

void BTZF::onFindDevice(const dev::BlePeripheralPtr& peripheral) {
    if (peripheral) didFineNewDevices({peripheral});
}

void BTZF::onQmenvError(int code, const std::string& msg) {
    read_ = Read::None;
    // The controller's text with its code; a code the controller has no text for comes as "error:<code>",
    // which tells a person nothing: the read failed, and may be tried again.
    if (msg.empty() || msg == fnd::format("error:%d", code)) {
        didPOSStateTypeChange(POSStateEnded, kReadFailed);
        return;
    }
    didPOSStateTypeChange(POSStateEnded, msg + std::to_string(code));
}

void BTZF::onGetTrackData(const std::string& trackData, const std::string&) {
    if (!endRead(Read::CardData)) return;
    if (!CardInfoString::isCountedZf200(trackData)) {
        didGetCardDataFaield(kBadData);
        return;
    }
    const CardInfo card = CardInfoString::zf200(trackData);
    didGetCardData(card.cardInfo, card.password);
}

void BTZF::onBackCardNo(const std::string& cardNo) {
    std::weak_ptr<BTZF> self = weakSelf<BTZF>();
    fnd::DispatchQueue::main().async([self, cardNo] {
        auto adapter = self.lock();
        if (!adapter || !adapter->endRead(Read::CardNo)) return;
        if (cardNo.size() > 8) {
            adapter->didGetCardNo(cardNo);
        } else {
            adapter->didGetCardNoFaield(kCardNoFailed);
        }
    });
}

void BTZF::onBackCancelFLot() {
    // The stopped read ends once the reader has finished its card wait; by then the person may have asked for the
    // next read, which this end must not end.
    if (readSerial_.load() != stoppedSerial_.load()) return;
    read_ = Read::None;
    didPOSStateTypeChange(POSStateEnded, kCancelled);
}
