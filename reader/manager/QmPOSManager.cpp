#include "reader/manager/QmPOSManager.h"

#include <mutex>
#include <utility>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol/TransLogo.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/POSBTManager.h"
#include "reader/zf200/ZkBTManager.h"

namespace {

constexpr const char* kPOSTypeKey = "POS_Type";
// What a read stopped by the reader being pulled out of the jack says: the person did not cancel it.
constexpr const char* kReaderRemoved = "设备已拔出";
// What a reader plugged into the jack while a Bluetooth reader is connected is told: the reads stay on the
// Bluetooth reader, and a card swiped on the plugged one would be read by nobody.
constexpr const char* kBluetoothReaderInUse = "当前使用蓝牙刷卡器，请在蓝牙刷卡器上刷卡";

fnd::RecursiveMutex& classLock() {
    static fnd::RecursiveMutex m;
    return m;
}

}  // namespace

std::shared_ptr<QmPOSManager> QmPOSManager::sharedQmPOSManager() { return fnd::Shared<QmPOSManager>::instance(); }

std::shared_ptr<POSBaseManager> QmPOSManager::bluetoothManager() { return POSBTManager::sharedPOSBLManager(); }

void QmPOSManager::init() {
    zf200::ZkBTManager::sharedBTManager();
    currentPOSType_ = getUserPOSType();
    headset = HeadsetListener::sharedHeadsetListener();
    headset->setDelegate(weakSelf<QmPOSManager>());
    if (HeadsetListener::hasHeadphone()) headsetListenerPlugIn(true);
}

std::shared_ptr<POSBaseManager> QmPOSManager::activeManager() const {
    if (isBLPOS()) return bluetoothManager();
    return POSAudioManager::sharedPOSAudioManager();
}

// --- commands ---

void QmPOSManager::startDetect(POSType type, DetectComplete complete) {
    if (!complete) return;
    currentPOSType_ = kPOSTypeNone;
    auto manager = isBluetoothPOSType(type) ? bluetoothManager()
                                            : std::static_pointer_cast<POSBaseManager>(POSAudioManager::sharedPOSAudioManager());
    std::weak_ptr<QmPOSManager> self = weakSelf<QmPOSManager>();
    manager->startDetect(type, [self, complete = std::move(complete)](POSType detected) {
        if (detected != kPOSTypeNone) setUserPOSType(detected);
        if (auto facade = self.lock()) facade->currentPOSType_ = detected;
        complete(detected);
    });
}

void QmPOSManager::getPsamNumber(PsamResult result) { activeManager()->getPsamNumber(std::move(result)); }

void QmPOSManager::getCardNumber(StateChange states, CardNumberResult result) {
    activeManager()->getCardNumber(std::move(states), std::move(result));
}

void QmPOSManager::getCardData(StateChange states, CardDataResult result) {
    activeManager()->getCardData(std::move(states), std::move(result));
}

void QmPOSManager::cancelSwipeAction() { activeManager()->cancelSwipeAction(); }

void QmPOSManager::dropCardInFlight() { activeManager()->dropCardInFlight(); }

void QmPOSManager::cancelSwipeByPerson() {
    cancelSwipeAction();
    dropCardInFlight();
}

void QmPOSManager::resetElements() { activeManager()->resetElements(); }

void QmPOSManager::posPaySucceed(bool approved, const std::string& msg) { activeManager()->posPaySucceed(approved, msg); }

void QmPOSManager::posPrint(const std::string& text, const ui::ImagePtr& signImage) {
    activeManager()->posPrint(text, signImage);
}

// --- the headset jack ---

void QmPOSManager::headsetListenerPlugIn(bool pluggedIn) {
    if (bluetoothManager()->isConnected()) {
        // The connected Bluetooth reader stays the reader; the person who plugged one in is told which it is.
        jackReaderWaits_ = pluggedIn;
        if (pluggedIn) bluetoothInUseWord_ = POSAudioManager::showAlertMSG(kBluetoothReaderInUse);
        return;
    }
    if (pluggedIn) {
        posDidPlug();
    } else {
        posDidUnPlug();
    }
}

void QmPOSManager::bluetoothReaderGone() {
    if (!std::exchange(jackReaderWaits_, false) || bluetoothManager()->isConnected()) return;
    if (!HeadsetListener::hasHeadphone()) return;
    // The word that the Bluetooth reader is used is no longer true.
    if (auto word = bluetoothInUseWord_.lock(); word && word->isVisible()) word->dismissWithClickedButtonIndex(0, false);
    posDidPlug();
}

void QmPOSManager::posDidPlug() {
    // The Bluetooth reader is gone: its adapter gives up the jack and its scan window to the reader plugged in.
    POSBTManager::sharedPOSBLManager()->letGoOfReader();
    currentPOSType_ = getUserPOSType();
    if (currentPOSType_ == kPOSTypeNone || isBluetoothPOSType(currentPOSType_)) currentPOSType_ = kPOSTypeDefault;
    startDetect(currentPOSType_, [](POSType detected) {
        if (detected != kPOSTypeNone) hideSelectView();
    });
}

void QmPOSManager::posDidUnPlug() {
    hideSelectView();
    if (isBLPOS()) {
        cancelSwipeAction();
    } else {
        POSAudioManager::sharedPOSAudioManager()->zkCancelSwipe(kReaderRemoved);
    }
    resetElements();
}

void QmPOSManager::hideSelectView() {
    auto window = ui::Application::shared()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root ? root->presentedViewController() : nullptr);
    auto top = navigation ? navigation->topViewController() : nullptr;
    if (top && std::string(top->className()) == "SelectPOSViewController") top->dismissViewController(false);
}

// --- stored values ---

void QmPOSManager::setUserPOSType(POSType type) {
    std::lock_guard lock(classLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setInteger(type, kPOSTypeKey);
    defaults.synchronize();
}

POSType QmPOSManager::getUserPOSType() {
    std::lock_guard lock(classLock());
    return static_cast<POSType>(fnd::UserDefaults::standard().integerForKey(kPOSTypeKey));
}

std::string QmPOSManager::getTransLogo() { return TransLogo::getTransLogo(); }

void QmPOSManager::setTransLogo(int64_t value) { TransLogo::setTransLogo(value); }
