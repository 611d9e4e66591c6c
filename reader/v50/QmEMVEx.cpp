/*
 * Runs the reader session: it connects over Bluetooth, prepares the reader for use and turns
 * transport events and command results into delegate reports. Once the characteristics are found,
 * a background task waits for the link, then a separate thread sets the link key, fetches the
 * terminal's identity and master key, and reports the connection. The identity is shared between
 * these threads and the callers, so it is read and changed under identityLock_. Losing the link or
 * the Bluetooth power wipes the master key.
 */
#include "reader/v50/QmEMVEx.h"

#include <chrono>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "reader/v50/Crypto.h"

namespace v50 {

namespace {

constexpr const char* kTag = "v50";
constexpr const char* kNotConnectedText = "蓝牙未连接或连接已断开";
// Eight zero bytes: their encryption under the master key is its check value.
constexpr const char* kCheckData = "0000000000000000";
constexpr auto kConnectPoll = std::chrono::milliseconds(300);

}  // namespace

std::shared_ptr<QmEMVEx> QmEMVEx::shared() { return fnd::Shared<QmEMVEx>::instance(); }

// Must have run before any operation, since the others use blueToothSDK_ and transClient_ without
// a null check. Commands leave through the client and its delegate, the Bluetooth layer, whose
// events come back to this object.
void QmEMVEx::init() {
    blueToothSDK_ = BlueToothSDK::sharedInstance();
    transClient_ = std::make_shared<TransClient>();
    transClient_->delegate = blueToothSDK_;
    blueToothSDK_->setDelegate(weakSelf<QmEMVEx>());
}

std::string QmEMVEx::getApiVersion() { return "v1.0"; }
int QmEMVEx::getQmEMVState() { return 0; }
bool QmEMVEx::blueToothIsEnable() { return blueToothSDK_->isBlueToothEnable(); }
bool QmEMVEx::isBTConnected() { return blueToothSDK_->isBlueToothConnected(); }
void QmEMVEx::scanBTDevice(int seconds) { blueToothSDK_->scanForPeripheralsWithTimeOut(seconds); }
void QmEMVEx::stopScanBT() { blueToothSDK_->stopScanPeripherals(); }

void QmEMVEx::connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout) {
    // Lets the coming link be prepared once more; the timeout is stored because the wait after
    // discovery uses it as its limit.
    isNotifyConnected_ = false;
    connectTimeout_ = connectTimeout;
    // Up to three tries, ending at the first that is accepted. Success is silent here, as the
    // connected report follows only after preparation.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (blueToothSDK_->connect(peripheral, connectTimeout)) return;
    if (auto d = delegate()) d->onQmEMVDeviceNotConnect();
}

void QmEMVEx::disconnectBT() {
    isNotifyConnected_ = false;
    blueToothSDK_->disConnect(nullptr);
}

TerminalIdentity QmEMVEx::identity() const {
    // Returns a copy, so the caller can use the fields without holding the lock.
    std::lock_guard lock(identityLock_);
    return identity_;
}

bool QmEMVEx::hasMasterKey() const {
    std::lock_guard lock(identityLock_);
    // Tests the length, not the contents, so an overwritten key must also be emptied to count as
    // gone.
    return !identity_.masterKey.empty();
}

std::string QmEMVEx::failureMessage(const std::string& name, const std::string& reason) {
    return "操作：" + name + " - 失败原因：" + reason;
}

void QmEMVEx::error(int code, const std::string& text) {
    if (auto d = delegate()) d->onQmEMVError(code, text);
}

// Reports the failure itself; a caller only has to stop on false.
bool QmEMVEx::checkDeviceConnectStatus() {
    if (blueToothSDK_->isBlueToothConnected()) return true;
    error(kErrorNotConnected, kNotConnectedText);
    return false;
}

// True only for kResultOk. Any other status is reported to the delegate here, so callers must not
// report it again.
bool QmEMVEx::checkRsp(const Rsp& rsp, const std::string& name) {
    struct Failure {
        int code;
        const char* reason;
    };
    // Stands for each status the switch does not name.
    Failure failure{kErrorCardData, "POS刷卡失败"};
    switch (rsp.status) {
        case kResultOk: return true;
        case kResultCancelled:
            // A cancellation is an outcome of its own and does not go through onQmEMVError.
            if (auto d = delegate()) d->onQmEMVPOSCancel(true);
            return false;
        case kResultSendFailed: failure = {kErrorSendFailed, "发送指令失败"}; break;
        case kResultNotReady: failure = {kErrorNotReady, "还不可以发送指令"}; break;
        case kResultTimedOut: failure = {kErrorTimeout, "等待超时"}; break;
        case kResultCheckFailed: failure = {kErrorCheckFailed, "数据校验有误"}; break;
        case kResultRefused: failure = {kErrorCardData, "指令执行失败"}; break;
        case kResultNotConnected: failure = {kErrorNotConnected, kNotConnectedText}; break;
        default: break;
    }
    error(failure.code, failureMessage(name, failure.reason));
    return false;
}

// Preparation.

void QmEMVEx::peripheralDidDiscoverCharacteristicsForService(const dev::BlePeripheralPtr&, const dev::BleServicePtr&) {
    if (!blueToothSDK_->isReadWriteCharacteristicReady()) return;
    // The wait sleeps, so it runs away from the thread that delivered the event; the captured
    // pointer keeps this object alive meanwhile.
    fnd::DispatchQueue::global().async([self = sharedSelf<QmEMVEx>()] {
        // A negative timeout counts as zero. The link is tested before the limit, so one that is
        // already up passes even then; 10 seconds allow about 34 polls.
        const auto limit = fnd::Clock::now() + std::chrono::seconds(std::max(0, self->connectTimeout_.load()));
        while (!self->blueToothSDK_->isBlueToothConnected()) {
            // A link that never becomes ready within the connect time cannot be prepared.
            if (fnd::Clock::now() >= limit) {
                if (auto d = self->delegate()) d->onQmEMVDeviceNotConnect();
                return;
            }
            fnd::sleepFor(kConnectPoll);
        }
        // Several discovery events may each start a wait. The exchange returns the old value in
        // one step, so only the first to arrive goes on to prepare the reader.
        if (self->isNotifyConnected_.exchange(true)) return;
        // Preparation blocks on the reader's answers, so it gets its own thread instead of holding
        // up the queue.
        fnd::Thread::detach("v50.prepare", [self] { self->onConnected(); });
    });
}

void QmEMVEx::onConnected() {
    // Only failure is reported here, whatever its cause; prepareForStart announces success itself.
    if (prepareForStart() != 0)
        if (auto d = delegate()) d->onQmEMVDeviceNotConnect();
}

// Returns 0 when the reader is ready, otherwise the status of the step that failed. The link key
// goes first, then the master key is requested and checked. getDeviceInfo runs this too, so the
// connected report can be repeated on a link already announced.
int QmEMVEx::prepareForStart() {
    fnd::Bytes linkKey = Crypto::CommunicateKey();
    const int flag = transClient_->SetWorkKey(linkKey);
    wipe(linkKey);
    if (flag != 0) return flag;
    auto content = transClient_->GetMasterKey();
    if (!content) return kResultRefused;
    std::string info = fnd::textOf(*content);
    // The reply exists twice, as bytes and as text, and both copies are wiped.
    wipe(*content);
    const bool checked = parseDeviceInfo(info);
    wipe(info);
    if (!checked) return kResultCheckFailed;
    auto peripheral = blueToothSDK_->peripheral();
    if (auto d = delegate())
        fnd::Thread::detach("v50.connected", [d, peripheral] { d->onQmEMVBTConnected(peripheral); });
    return 0;
}

std::optional<DeviceInfoFields> splitDeviceInfo(std::string_view info) {
    const size_t bar1 = info.find('|');
    // A missing bar is carried forward as npos, because npos + 1 wraps to 0 and would restart the
    // search at the beginning.
    const size_t bar2 = bar1 == std::string_view::npos ? bar1 : info.find('|', bar1 + 1);
    const size_t bar3 = bar2 == std::string_view::npos ? bar2 : info.find('|', bar2 + 1);
    if (bar3 == std::string_view::npos) return std::nullopt;
    // Bars after the third stay in the last field: "a|b|c|d|e" gives "a", "b", "c" and "d|e".
    return DeviceInfoFields{std::string(info.substr(0, bar1)), std::string(info.substr(bar1 + 1, bar2 - bar1 - 1)),
                            std::string(info.substr(bar2 + 1, bar3 - bar2 - 1)), std::string(info.substr(bar3 + 1))};
}

std::optional<fnd::Bytes> checkedMasterKey(std::string_view encryptedKey, std::string_view checkValue,
                                           fnd::ByteView transmitKey) {
    // An empty check value would match any key, and the computed one has 16 characters, so the
    // length must be 1 to 16.
    if (transmitKey.size() != 16 || checkValue.empty() || checkValue.size() > 16) return std::nullopt;
    auto encrypted = fnd::fromHex(encryptedKey);
    if (!encrypted) return std::nullopt;
    fnd::Bytes candidate = Des3_2(transmitKey, *encrypted, 1);
    wipe(*encrypted);
    // Also catches an empty decryption. It must precede the resize, which would fill a short key
    // up with zeros.
    if (candidate.size() < 16) {
        wipe(candidate);
        return std::nullopt;
    }
    candidate.resize(16);
    const std::string kcv = fnd::toHex(Des3_2(candidate, *fnd::fromHex(kCheckData), 0));
    // Compares only as many characters as were supplied: 8 of them cover the first four bytes.
    // Case matters, and toHex writes upper case.
    if (kcv.compare(0, checkValue.size(), checkValue) != 0) {
        wipe(candidate);
        return std::nullopt;
    }
    return candidate;
}

bool QmEMVEx::parseDeviceInfo(const std::string& info) {
    auto fields = splitDeviceInfo(info);
    std::optional<fnd::Bytes> key;
    if (fields) {
        {
            std::lock_guard lock(identityLock_);
            // The identifiers are stored before the key is checked and remain when it fails; only
            // the key is dropped then.
            identity_.terminalId = fields->terminalId;
            identity_.psamId = fields->psamId;
        }
        // A missing setting becomes an empty key, which checkedMasterKey refuses by its length.
        auto transmitKey = fnd::Settings::current().hexBytes("v50.TransmitKey").value_or(fnd::Bytes{});
        key = checkedMasterKey(fields->encryptedKey, fields->checkValue, transmitKey);
        wipe(transmitKey);
        wipe(fields->encryptedKey);
    }
    if (!key) {
        fnd::Log::warning(kTag, "终端主密钥校验失败。");
        // The lock is not held at this point, as clearMasterKey takes it itself.
        clearMasterKey();
        return false;
    }
    std::lock_guard lock(identityLock_);
    // Overwrites the previous key before the move replaces its buffer.
    wipe(identity_.masterKey);
    identity_.masterKey = std::move(*key);
    return true;
}

void QmEMVEx::clearMasterKey() {
    std::lock_guard lock(identityLock_);
    wipe(identity_.masterKey);
}

void QmEMVEx::getDeviceInfo() {
    if (!checkDeviceConnectStatus()) return;
    auto cpu = transClient_->GetCpuID();
    bool missing;
    {
        std::lock_guard lock(identityLock_);
        missing = identity_.terminalId.empty() || identity_.psamId.empty();
    }
    if (missing) prepareForStart();
    // Read again after the preparation, which may have filled the fields; if it failed, they are
    // reported as they stand, possibly empty.
    const TerminalIdentity id = identity();
    fnd::Dictionary info;
    if (cpu) info.set("uid", fnd::textOf(*cpu));
    info.set("terminalId", id.terminalId);
    info.set("psamNo", id.psamId);
    if (auto d = delegate()) d->onQmEMVReturnDeviceInfo(fnd::Value(std::move(info)));
}

// Transport events.

void QmEMVEx::centralManagerDidUpdateState(dev::BleManagerState state) {
    if (state != dev::BleManagerState::PoweredOff) return;
    clearMasterKey();
    if (auto d = delegate()) d->onQmEMVBluetoothPowerOff();
}

void QmEMVEx::centralManagerDidDiscoverPeripheral(const dev::BlePeripheralPtr& peripheral,
                                                  const dev::BleAdvertisement& advertisement, int rssi) {
    if (auto d = delegate()) d->onQmEMVBTFindNewPeripheral(peripheral, advertisement, rssi);
}

void QmEMVEx::centralManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&, const std::optional<dev::BleError>&) {
    // Only the key goes; the terminal and PSAM identifiers stay until the next reply replaces
    // them.
    clearMasterKey();
    if (auto d = delegate()) d->onQmEMVBTDisconnected();
}

void QmEMVEx::peripheralDidWriteValueForCharacteristic(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr&,
                                                       const std::optional<dev::BleError>&) {
    // Writes happen for other commands too, so the report is limited to the time while isReadCard_
    // is set.
    if (isReadCard_)
        if (auto d = delegate()) d->onQmEMVWaitingForCard();
}

void QmEMVEx::onScanTimeOut() {
    if (auto d = delegate()) d->onQmEMVBTScanTimeout();
}

void QmEMVEx::onConnectTimeOut(const dev::BlePeripheralPtr&) {
    if (auto d = delegate()) d->onQmEMVBTConnectTimeout();
}

}  // namespace v50
