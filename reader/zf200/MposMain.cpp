/*
 * Drives a Bluetooth card reader, turning calls into reader exchanges and link or card events into
 * listener reports. deviceStatus_ ties it together: the connect callback sets 1, claim moves 1 to
 * 2 for an operation, the operation's end or the card flow's report gives 1 back, and loss of the
 * link forces 0. A card read selects the key group if this link has not done so, starts the shared
 * card flow and returns. The data comes later through onBackDesData, after which sendPayResult can
 * claim the reader again.
 */
#include "reader/zf200/MposMain.h"

#include <stdexcept>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "reader/zf200/DataTransmitImp.h"
#include "reader/zf200/DeviceAbout.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/Tool.h"
#include "reader/zf200/arq/ArqEmvFileCpp.h"
#include "reader/zf200/arq/ArqEmvLibCpp.h"
#include "reader/zf200/arq/ArqKeyRelCpp.h"
#include "reader/zf200/arq/ArqLcdCpp.h"
#include "reader/zf200/arq/ArqMiscCpp.h"
#include "reader/zf200/arq/DataReceiver.h"

namespace zf200 {

namespace {

constexpr const char* kWelcome = "欢迎使用移动收款服务";

// The process-wide controller reference: filled by getMposMain, cleared by releaseDevice.
struct MposMainHolder {
    std::mutex m;
    std::shared_ptr<MposMain> controller;
};

std::shared_ptr<MposMainHolder> holder() { return fnd::Shared<MposMainHolder>::instance(); }

std::shared_ptr<FlogCardImpl> flow() { return fnd::Shared<FlogCardImpl>::instance(); }

std::string text(const fnd::Bytes& bytes) { return fnd::textOf(bytes); }

}  // namespace

// The controller is copied out under the holder's lock and the listener is set after that lock is
// gone, so the holder's mutex and m_ are not held together here. A second call returns the same
// object but replaces its listener, also by null, which silences the reports.
std::shared_ptr<MposMain> MposMain::getMposMain(std::shared_ptr<MposMainListener> listener) {
    auto h = holder();
    std::shared_ptr<MposMain> controller;
    {
        std::lock_guard lock(h->m);
        if (!h->controller) h->controller = fnd::make<MposMain>();
        controller = h->controller;
    }
    controller->setMposMainListener(std::move(listener));
    return controller;
}

void MposMain::init() { ZkBTManager::sharedBTManager()->setBtDelegate(weakSelf<MposMain>()); }

void MposMain::setMposMainListener(std::shared_ptr<MposMainListener> listener) {
    std::lock_guard lock(m_);
    listener_ = std::move(listener);
}

// Returns a counted copy, so report can call the listener after m_ is released: a callback may set
// another listener without a deadlock, and the old one lives until its call returns.
std::shared_ptr<MposMainListener> MposMain::mposMainListener() const {
    std::lock_guard lock(m_);
    return listener_;
}

std::shared_ptr<MyDevice> MposMain::mDevice() const {
    std::lock_guard lock(m_);
    return mDevice_;
}

void MposMain::setMDevice(std::shared_ptr<MyDevice> device) {
    std::lock_guard lock(m_);
    mDevice_ = std::move(device);
}

void MposMain::requireOffMain(const char* operation) {
    if (fnd::isMainThread())
        throw std::logic_error(std::string("MposMain::") + operation + " blocks on the reader: not on the main thread");
}

// The state rule: without the connection flag nothing but 0 is taken once the link is down.
void MposMain::reSetDeviceState(int state, bool isConnection) {
    if (isConnection || state == 0) {
        deviceStatus_ = state;
        return;
    }
    // The loop stores the state only over a value that is not 0. If initDevice is running at 2 and
    // a disconnect sets 0, the later reSetDeviceState(1, false) sees 0 and leaves it, so a
    // finished operation cannot bring a lost link back. A plain test followed by a store could
    // miss a 0 written in between.
    int current = deviceStatus_;
    while (current != 0 && !deviceStatus_.compare_exchange_weak(current, state)) {
    }
}

bool MposMain::claim(const char* refusal) {
    // Test and change are one atomic step, so of two threads that find 1 only one gets the reader.
    // The strong form does not fail by chance: a refusal means the state was not 1. Whoever gets
    // true must see that 1 is given back, or later claims are refused.
    int expected = 1;
    if (deviceStatus_.compare_exchange_strong(expected, 2)) return true;
    report([&](MposMainListener& l) { l.onQmenvError(-1, refusal); });
    return false;
}

// Scanning and the link.

void MposMain::startScanDevice() {
    auto bt = ZkBTManager::sharedBTManager();
    bt->setFilterPrefixsNames(std::vector<std::string>{kNamePrefix});
    bt->startScan(0);
}

void MposMain::stopScanDevice() { ZkBTManager::sharedBTManager()->stopScan(); }

int MposMain::conectionDevice(const dev::BlePeripheralPtr& peripheral) {
    ZkBTManager::sharedBTManager()->startConnectPeripheral(peripheral);
    return 1;
}

void MposMain::zkBTManagerStopScan() {
    report([](MposMainListener& l) { l.onFinishFindDevice(); });
}

void MposMain::zkBTManagerFindPeripheral(const dev::BlePeripheralPtr& peripheral) {
    report([&](MposMainListener& l) { l.onFindDevice(peripheral); });
}

void MposMain::zkBTManagerDidConnectPeripheral(const dev::BlePeripheralPtr&) {
    reSetDeviceState(1, true);
    report([](MposMainListener& l) { l.onDeviceConnected(); });
}

void MposMain::zkBTManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&) {
    // The key group is selected per link, so the first read on a new link has to select it again.
    selectKeyStutus_ = false;
    // This test must come before the state is set to 0 below. When onBluteethError has already set
    // 0 and told the receiver, it is not told a second time.
    if (deviceStatus_ != 0) DataReceiver::sharedInstance()->onArqFinishService();
    if (auto f = flow(); f->getFlotCardStatus()) f->stopFlotCard(false);
    reSetDeviceState(0, false);
    releaseDevice();
    setMDevice(nullptr);
    report([](MposMainListener& l) { l.onDeviceDisConnected(); });
}

void MposMain::zkBTManagerReceiveData(const fnd::Bytes& data) { DataReceiver::sharedInstance()->onArqDataReceived(data); }

void MposMain::onBluteethError(const std::string& message) {
    reSetDeviceState(0, false);
    DataReceiver::sharedInstance()->onArqFinishService();
    report([&](MposMainListener& l) { l.onQmenvError(-101, message); });
}

void MposMain::releaseDevice() {
    auto f = flow();
    if (f->getFlotCardStatus()) f->stopFlotCard(false);
    f->releaseInfo();
    ZkBTManager::sharedBTManager()->disconnectPeripheral();
    reSetDeviceState(0, false);
    setMDevice(nullptr);
    auto h = holder();
    std::lock_guard lock(h->m);
    // Only its own entry is cleared: when a newer controller has taken the place, a late release
    // of the old one leaves it registered.
    if (h->controller.get() == this) h->controller.reset();
}

// Reader identity.

int MposMain::needUpdateOf(const std::optional<std::string>& appVersion) {
    if (!appVersion) return 1;
    const size_t mark = appVersion->find("_V");
    if (mark == std::string::npos) return 0;
    std::string_view version = std::string_view(*appVersion).substr(mark + 2);
    if (const size_t end = version.find("\r\n"); end != std::string_view::npos) version = version.substr(0, end);
    std::string_view wanted = kUpdateVersion;
    // Components are compared as numbers from the left, and the first difference decides.
    // "X_V1.5.9" against 1.5.11 goes 1 = 1, 5 = 5, 9 < 11 and gives 1, where a text comparison
    // would put 9 after 11. The loop runs until both sides are used up, and a missing component
    // counts as 0: "1.5" gives 1 because 0 < 11, while "1.6" gives 0 at the second step.
    while (!version.empty() || !wanted.empty()) {
        const size_t a = version.find('.'), b = wanted.find('.');
        const int mine = Tool::componentValue(version.substr(0, a));
        const int theirs = Tool::componentValue(wanted.substr(0, b));
        if (mine != theirs) return mine < theirs ? 1 : 0;
        version = a == std::string_view::npos ? std::string_view() : version.substr(a + 1);
        wanted = b == std::string_view::npos ? std::string_view() : wanted.substr(b + 1);
    }
    return 0;
}

// Sets the reader's date, then reads its items one at a time and stores the device only when all
// the reads succeeded, so a failure leaves mDevice as it was. The first negative read result is
// returned unchanged. It neither claims the reader nor gives it back: that is left to the caller.
int MposMain::initDevice() {
    requireOffMain("initDevice");
    ArqMisc misc(DataTransmitImp::sharedInstance());
    misc.setDate(Tool::getDate());
    fnd::Bytes item1, item3, item2, item4, item6, version;
    for (auto [index, buffer] : {std::pair{1, &item1}, {3, &item3}, {2, &item2}, {4, &item4}, {6, &item6}})
        if (const int r = misc.getSystemInfoIndex(index, *buffer); r < 0) return r;
    if (const int r = misc.getRdpVer(version); r < 0) return r;
    auto device = std::make_shared<MyDevice>();
    device->psam = text(item6);
    device->termid = text(item2);
    device->screenLight = dataToHexString(item4);
    device->mySoftVersion = dataToHexString(item1);
    device->hardVersion = dataToHexString(item3);
    if (fnd::text::isValidUtf8(text(version))) device->myAppVersion = text(version);
    device->needUpdate = needUpdateOf(device->myAppVersion);
    setMDevice(std::move(device));
    return 1;
}

std::shared_ptr<MyDevice> MposMain::getDeviceInfo() {
    if (auto cached = mDevice()) return cached;
    requireOffMain("getDeviceInfo");
    if (!claim()) return nullptr;
    const int r = initDevice();
    // The reader is given back before the result is looked at, so success and failure both end at
    // 1, or stay at 0 when the link went down meanwhile.
    reSetDeviceState(1, false);
    if (r < 0) {
        report([&](MposMainListener& l) { l.onQmenvError(-r, fnd::format("设备初始化失败=%d", r)); });
        return nullptr;
    }
    return mDevice();
}

bool MposMain::isNewVersion() {
    auto device = mDevice();
    if (!device) {
        if (initDevice() < 0) return false;
        device = mDevice();
    }
    if (!device || !device->myAppVersion) return false;
    return Tool::comPareVersion(device->myAppVersion, "1.5.8");
}

std::optional<std::string> MposMain::getFlotDeviceInfo() {
    auto device = mDevice();
    if (!device && initDevice() < 0 && initDevice() < 0) return std::nullopt;
    device = mDevice();
    if (!device) return std::nullopt;
    return device->termid + device->psam;
}

// Reader commands.

int MposMain::sendNullContent(int timeOutMs) {
    requireOffMain("sendNullContent");
    if (deviceStatus_ != 1) {
        report([](MposMainListener& l) { l.onQmenvError(-1, "device status errr  device not onconection or is buy"); });
        return -1;
    }
    ArqMisc misc(DataTransmitImp::sharedInstance());
    return misc.echoWithOutPermissionTimeout(timeOutMs);
}

int MposMain::finishInitDevice(const std::string& terminaName, const std::string& merchId,
                               const std::string& merchName) {
    requireOffMain("finishInitDevice");
    if (!claim()) {
        report([](MposMainListener& l) { l.onInitDeviceComplate(false); });
        return -1;
    }
    auto sender = DataTransmitImp::sharedInstance();
    // A result of 0 or more ends the set-up here without sending any configuration. -1 and -2 fail
    // at once. Other negative results lead on to the configuration, the AIDs and then the CAPKs,
    // stopping at the first step that fails.
    const int r = ArqEmvCommon(sender).emvInit(0);
    if (r >= 0) {
        reSetDeviceState(1, false);
        return 1;
    }
    // Reports first and gives the reader back last, so a claim made inside these callbacks is
    // still refused.
    auto fail = [&](int code, const char* format, bool complete) {
        report([&](MposMainListener& l) { l.onQmenvError(code, fnd::format(format, code)); });
        if (complete) report([](MposMainListener& l) { l.onInitDeviceComplate(false); });
        reSetDeviceState(1, false);
        return code;
    };
    if (r == -1 || r == -2) return fail(r, "emv初始化错误%d", true);
    ArqEmvFile file(sender);
    if (const int e = DeviceAbout::initEmvConfigSet(file, terminaName, merchId, merchName); e < 0)
        return fail(e, "初始化EMV配置错误%d", true);
    if (const int e = DeviceAbout::setEmvAid(file); e < 0) return fail(e, "aid配置失败错误%d", false);
    if (const int e = DeviceAbout::setEmvCapk(file); e < 0) return fail(e, "emv配置失败错误%d", false);
    reSetDeviceState(1, false);
    return 1;
}

int MposMain::selectKeyGroup() {
    ArqKeyRel keys(DataTransmitImp::sharedInstance());
    const int r = keys.setCurKeyGroupFid(0, 0);
    if (r == kLinkFailed) {
        // No reply passing the link's checks came: the reader is not heard, which is the link's error (as the
        // card wait reports it), not a refused key.
        report([&](MposMainListener& l) { l.onQmenvError(r, ErrorCode::showErrorMsg(r)); });
        return r;
    }
    if (r < 0) {
        report([&](MposMainListener& l) { l.onQmenvError(r, fnd::format("选择密钥错误: %d", r)); });
        return r;
    }
    selectKeyStutus_ = true;
    return 1;
}

int MposMain::startRead(bool numberOnly, const std::string& orderId, const std::string& transLogo,
                        const std::string& cash, int type) {
    requireOffMain(numberOnly ? "getTextPan" : "startPos");
    // The person cancelled the last read and asked for the next one while the reader was still finishing the
    // cancel (its card wait runs out or takes a card first): the new read starts once that is done, instead of
    // being refused for a reader that is linked and all but free.
    if (deviceStatus_ == 2 && flow()->windingDown()) flow()->waitForLoopEnd(kStoppedReadEndWait);
    // The claim comes before the second wait, so no other operation can claim the reader while
    // this read waits for the last one to end. The two waits are limited to 36 and 20 seconds,
    // which a caller may have to sit through.
    if (!claim()) return -1;
    // A read that failed has reported its outcome (and given the controller back) before it is done with the
    // reader: it still shows the error on the reader's display and reports its end. The reader takes one
    // exchange at a time and the flow one read, so the new read waits for that instead of being refused.
    flow()->waitForLoopEnd(kLoopEndWait);
    if (!selectKeyStutus_) {
        if (const int r = selectKeyGroup(); r < 0) {
            if (r != kLinkFailed) {
                report([&](MposMainListener& l) {
                    l.onQmenvError(r, fnd::format(numberOnly ? "选择密钥错误%d" : "选择密钥错误: %d", r));
                });
            }
            reSetDeviceState(1, false);
            return r;
        }
    }
    auto f = FlogCardImpl::getFlotCardCtr(sharedSelf<MposMain>());
    if (f->getFlotCardStatus()) f->stopFlotCard(false);
    const int r = f->startFlotCard(type, cash, transLogo, orderId, numberOnly);
    // After a successful start (1) the state stays 2, and the flow gives it back through
    // onFlotError, onBackDesData, onBackCancelFLot or, when only the number is read, onBankCardNo.
    // Any other result gives the reader back here.
    if (r != 1) reSetDeviceState(1, false);
    return r;
}

int MposMain::getTextPan() {
    return startRead(true, "0000000000000000000000000000000000", "000000", "0.0", 2);
}

int MposMain::startPos(const std::string& orderId, const std::string& transLogo, const std::string& cash,
                       int tanstype) {
    return startRead(false, orderId, transLogo, cash, tanstype);
}

int MposMain::cancelWaitForCard() {
    // The state is not changed here: it stays 2 until the flow reports its end, which is why
    // startRead first waits for a flow that is winding down.
    flow()->stopFlotCard(true);
    return 1;
}

void MposMain::dropCardInFlight() { flow()->dropCardAfterStop(); }

int MposMain::sendPayResult(bool result, const std::string& desc, const std::optional<fnd::Bytes>& filed55,
                            int length) {
    requireOffMain("sendPayResult");
    if (!claim()) return -1;
    const bool handedOn = flow()->sendPayResult(result, desc, filed55, length);
    reSetDeviceState(1, false);
    return handedOn ? 1 : -2;
}

// The reader's display.

int MposMain::showMainView() {
    if (deviceStatus_ == 0) return 0;
    requireOffMain("showMainView");
    ArqLcd lcd(DataTransmitImp::sharedInstance());
    if (isNewVersion()) {
        lcd.lcdShowDesk();
        return 0;
    }
    lcd.lcdClear();
    lcd.lcdString(0, 10, std::string(kWelcome));
    if (!mDevice())
        if (const int r = initDevice(); r < 0) return r;
    const auto device = mDevice();
    const std::string psam = device ? device->psam : std::string();
    // Takes characters 9 to 15 of psam: "0123456789ABCDEF" shows as "ZI200Z-89ABCDE". The size
    // test keeps substr from throwing on a text shorter than 8.
    lcd.lcdString(0, 27, "蓝牙名:ZI200Z-" + (psam.size() > 8 ? psam.substr(8, 7) : std::string()));
    return lcd.lcdString(0, 41, Tool::formatDate());
}

int MposMain::lcdString(int x, int y, const std::string& content) {
    if (deviceStatus_ == 0) return -1;
    requireOffMain("lcdString");
    ArqLcd lcd(DataTransmitImp::sharedInstance());
    lcd.lcdClear();
    return lcd.lcdString(x, y, content);
}

int MposMain::setCreenLight(int value) {
    if (deviceStatus_ == 0) return 0;
    requireOffMain("setCreenLight");
    return ArqLcd(DataTransmitImp::sharedInstance()).lcdReverse(value);
}

// Card-read flow reports.

std::string MposMain::cardDataString(const std::string& hexData, int type) {
    std::string marker;
    if (type == FlogCardImpl::kChipRecord) marker = "FA00";
    if (type == FlogCardImpl::kSwipeRecord) marker = "FB00";
    // Two hexadecimal digits make a byte, so 300 digits are 150 bytes and a chip record starts
    // with "FA000096". Another type gets no marker, and the text then begins with the length.
    return marker + Tool::formatLenth(int(hexData.size() / 2), 4) + hexData;
}

void MposMain::onFlotError(int code, const std::string& msg) {
    // The state goes back before the report, so a listener that has the next operation started in
    // answer finds the reader free.
    reSetDeviceState(1, false);
    report([&](MposMainListener& l) { l.onQmenvError(code, msg); });
}

void MposMain::onBackDesData(const std::string& hexData, const std::string& cardNo, int type) {
    reSetDeviceState(1, false);
    const std::string data = cardDataString(hexData, type);
    report([&](MposMainListener& l) { l.onGetTrackData(data, cardNo); });
}

void MposMain::onBankCardNo(const std::string& cardNo, bool onlyReadCard) {
    // In a full read the card number is only a step on the way, and the state stays 2 until a
    // later report ends the read.
    if (onlyReadCard) reSetDeviceState(1, false);
    report([&](MposMainListener& l) { l.onBackCardNo(cardNo); });
}

void MposMain::onBackTransStatus(int status) {
    report([&](MposMainListener& l) { l.onTransStatusChange(status); });
}

void MposMain::onBackCancelFLot() {
    reSetDeviceState(1, false);
    report([](MposMainListener& l) { l.onBackCancelFLot(); });
}

}  // namespace zf200
