/*
 * Turns a callback-driven command manager into blocking calls: opening, reading device
 * information, loading a key and closing each start an action and then turn the caller's run loop
 * until it has ended. The listener methods work from the other side: they write a reply into the
 * result records under m_ and then raise the atomic flag that the blocked call is watching. init
 * has to run first, because the command manager it fetches is used by all of these calls.
 */
#include "reader/corva/HFManager.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/CorvaCommunicationManagerBase.h"

namespace corva {
namespace {

constexpr const char* kTag = "corva.hf";
constexpr int kOpenTimeoutMs = 15000;
constexpr int kReplyGrace = 5;
// Limit in bytes for key data plus check value of a data, PIN or MAC key; loadKey does not apply
// it to the master key.
constexpr size_t kKeyBuffer = 100;

}  // namespace

std::shared_ptr<HFManager> HFManager::getIntanceManager() { return fnd::Shared<HFManager>::instance(); }

void HFManager::init() {
    hfCommManager_ = CorvaCommunicationManagerBase::getInstance();
    // Registered through a weak reference, so being the listener does not by itself keep this
    // object alive.
    hfCommManager_->setCommunication(weakSelf<HFManager>());
    hfCommManager_->setDebug(1);
}

std::string HFManager::HexValueHF(fnd::ByteView bytes) { return BinToHex(bytes); }

void HFManager::setAdListener(std::weak_ptr<ADriverListener> listener) {
    std::lock_guard lock(m_);
    adListener_ = std::move(listener);
}

std::shared_ptr<ADriverListener> HFManager::adListener() const {
    std::lock_guard lock(m_);
    // Gives null once the client has dropped its listener, since only a weak reference is stored.
    return adListener_.lock();
}

void HFManager::setAdPkListener(std::weak_ptr<ADriverLoadPackageListener> listener) {
    std::lock_guard lock(m_);
    adPkListener_ = std::move(listener);
}

std::shared_ptr<ADriverLoadPackageListener> HFManager::adPkListener() const {
    std::lock_guard lock(m_);
    return adPkListener_.lock();
}

void HFManager::setAdSCListener(std::weak_ptr<ADriverSetCommonListener> listener) {
    std::lock_guard lock(m_);
    adSCListener_ = std::move(listener);
}

std::shared_ptr<ADriverSetCommonListener> HFManager::adSCListener() const {
    std::lock_guard lock(m_);
    return adSCListener_.lock();
}

bool HFManager::waitFor(std::atomic<bool>& flag, const std::optional<std::string>& command) {
    if (!command) return false;
    const auto bytes = HexToBin(*command);
    // The fourth command byte is taken as the time-out in seconds: 0x0A gives 10 + 5 = 15 s. Text
    // that is not hex, or has fewer than four bytes, waits 5 s.
    const int timeout = (bytes && bytes->size() > 3 ? (*bytes)[3] : 0) + kReplyGrace;
    // Both flags are cleared before the send; cleared after it, a fast reply would be wiped out
    // and the wait would run to its deadline.
    flag = false;
    noAnswer_ = false;
    hfCommManager_->mySendData(*command);
    const auto deadline = fnd::Clock::now() + std::chrono::seconds(timeout);
    auto& loop = fnd::RunLoop::current();
    auto done = [&] { return flag.load() || noAnswer_.load(); };
    while (!done() && fnd::Clock::now() <= deadline)
        loop.runUntil(done, std::min(deadline, fnd::Clock::now() + std::chrono::seconds(1)));
    // A -3 ends the loop as well but leaves the flag clear, so the caller gets false.
    return flag.load();
}

ADriverOpenDivceResult HFManager::openDevice(const std::string& identifier) {
    if (fnd::isMainThread()) {
        fnd::Log::warning(kTag, "openDevice refused on the main thread");
        std::lock_guard lock(m_);
        return adOpenDivceResult_;
    }
    // Called without holding m_, because the listener callbacks that store results during the open
    // take that lock.
    if (hfCommManager_->openDevice(identifier, weakSelf<HFManager>(), kOpenTimeoutMs) == 0) {
        {
            std::lock_guard lock(m_);
            adOpenDivceResult_.success = true;
        }
        // The open returns before the module check turns replies on; a KSN request sent at once would lose
        // its answer.
        fnd::RunLoop::current().runUntil([&] { return hfCommManager_->link().repliesOn(); },
                                         fnd::Clock::now() + std::chrono::seconds(1));
        waitFor(hasKsn_, hfCommManager_->commands().Request_GetKsn());
    }
    std::lock_guard lock(m_);
    return adOpenDivceResult_;
}

void HFManager::closeDevice() {
    if (fnd::isMainThread()) {
        fnd::Log::warning(kTag, "closeDevice refused on the main thread");
        return;
    }
    hfCommManager_->closeDevice();
    auto& loop = fnd::RunLoop::current();
    // This wait has no deadline: it ends only when the command manager reports the link down.
    while (hfCommManager_->isConnected())
        loop.runUntil([&] { return !hfCommManager_->isConnected(); }, fnd::Clock::now() + std::chrono::seconds(1));
}

bool HFManager::isConnect() const { return hfCommManager_->isConnected(); }

ADriverDeviceInfoResult HFManager::getDeviceInfo() {
    if (fnd::isMainThread()) fnd::Log::warning(kTag, "getDeviceInfo refused on the main thread");
    else waitFor(hasTerminalComplete_, hfCommManager_->commands().getTerminalType());
    std::lock_guard lock(m_);
    return adDevInfoResult_;
}

void HFManager::loadKey(const ADriverKey& key) {
    if (fnd::isMainThread()) {
        fnd::Log::warning(kTag, "loadKey refused on the main thread");
        return;
    }
    // The check value is joined to the key as text before decoding: 32 hex digits of key and 8 of
    // check value become one block of 20 bytes.
    const std::string text = fnd::textOf(key.keyData) + fnd::textOf(key.checkValue);
    const auto bytes = HexToBin(text);
    if (!bytes) {
        fnd::Log::warning(kTag, "key refused: not hex");
        return;
    }
    auto& commands = hfCommManager_->commands();
    const fnd::ByteView none;
    std::optional<std::string> command;
    int kind = -1;
    // Only a single character from '0' to '3' selects a kind; an empty or longer type leaves -1,
    // which falls to the default case and sends nothing.
    if (key.keyType.size() == 1 && key.keyType[0] >= '0' && key.keyType[0] <= '3') kind = key.keyType[0] - '0';
    if (kind != kMasterKey && kind >= 0 && bytes->size() > kKeyBuffer) {
        fnd::Log::warning(kTag, "key refused: over 100 bytes");
        return;
    }
    switch (kind) {
    case kMasterKey: command = commands.Request_ReNewTMK(*bytes, 10); break;
    // The three views are the PIN, MAC and data key in that order; each load fills one and passes
    // the others empty.
    case kDataKey: command = commands.Request_ReNewKey(0, none, none, *bytes); break;
    case kPinKey: command = commands.Request_ReNewKey(0, *bytes, none, none); break;
    case kMacKey: command = commands.Request_ReNewKey(0, none, *bytes, none); break;
    default: return;
    }
    waitFor(hasKeyComplete_, command);
}

void HFManager::onGetKsnCompleted(const std::string& ksn) {
    {
        std::lock_guard lock(m_);
        adOpenDivceResult_.ksn = ksn;
    }
    // Raised after the record is written and m_ released, so the woken caller finds the KSN in
    // place.
    hasKsn_ = true;
}

void HFManager::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    if (ksnAndVersion.size() > 0) fnd::Log::info(kTag, "ksn is " + ksnAndVersion[0]);
    if (ksnAndVersion.size() > 1) fnd::Log::info(kTag, "version is " + ksnAndVersion[1]);
    {
        std::lock_guard lock(m_);
        if (!ksnAndVersion.empty()) adOpenDivceResult_.ksn = ksnAndVersion[0];
    }
    hasKsn_ = true;
}

void HFManager::dataArrive(const CorvaReplyRecord* record, int status) {
    // -1 and -2 are only logged, so a wait in progress goes on until a reply, a -3 or its
    // deadline.
    if (status == -1) return fnd::Log::info(kTag, "接收数据的格式错误");
    if (status == -2) return fnd::Log::info(kTag, "耳机没有插入");
    if (status == -3) {
        fnd::Log::info(kTag, "通信超时");
        noAnswer_ = true;
        return;
    }
    if (status != 0 || !record) return;
    // An error status from the reader raises no flag; the waiting call runs on to its deadline.
    if (record->status != 0) return fnd::Log::info(kTag, fnd::format("cmd exec error:%d\n", record->status));
    const uint8_t cls = record->classCode[0], code = record->classCode[1];
    if (cls == 0x09 && code == 0x1B) {
        fnd::Log::info(kTag, "获取设备类型命令");
        {
            std::lock_guard lock(m_);
            adDevInfoResult_.success = true;
            // The length arrives with the reply, so it is held to the array's size: -1 becomes 0,
            // and a value above the size becomes the size.
            const size_t n = size_t(std::clamp<int32_t>(record->ksnLen, 0, int32_t(sizeof record->ksn)));
            adDevInfoResult_.ksn = BinToHex(fnd::ByteView(record->ksn, n));
            adDevInfoResult_.initMasterKey = record->initMasterKey & 0xFF;
            adDevInfoResult_.initDataKey = record->initDataKey & 0xFF;
            adDevInfoResult_.initPinKey = record->initPinKey & 0xFF;
            adDevInfoResult_.initMacKey = record->initMacKey & 0xFF;
        }
        hasTerminalComplete_ = true;
    } else if (cls == 0x09 && code == 0x26) {
        hasKeyComplete_ = true;
    } else if (cls == 0x02 && code == 0x10) {
        fnd::Log::info(kTag, "更新工作秘钥命令");
        // Both reply codes, 09/26 and 02/10, end the same wait in loadKey.
        hasKeyComplete_ = true;
    }
}

void HFManager::onDeviceKind(int kind) { fnd::Log::info(kTag, fnd::format("设备类型 ： %d", kind)); }

void HFManager::onError(int code, const std::string&) {
    if (code != -3) return;
    fnd::Log::info(kTag, "获取ksn失败");
    std::lock_guard lock(m_);
    adOpenDivceResult_.errorCode = "-3";
}

void HFManager::closeOk() { fnd::Log::info(kTag, "closeOk"); }

}  // namespace corva
