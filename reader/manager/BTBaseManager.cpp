/*
 * Turns a Bluetooth reader's link events into reports to the delegate and into the opening and
 * closing of a single scan window. Reports go out on the calling thread, while the connect,
 * disconnect and detach paths move their window work to the main thread through onMainThread.
 * closeSearchWin does not switch threads itself, so a direct caller must already be on the main
 * thread.
 */
#include "reader/manager/BTBaseManager.h"

#include "common/ZkNavigationController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"

namespace {

// Runs the work on the main thread: at once when already there.
void onMainThread(std::function<void()> work) {
    // On the main thread the work is done before the caller continues; from another thread it is
    // only queued, so in isBTConnected state 3 may be reported before the window closes.
    if (fnd::isMainThread()) {
        work();
    } else {
        fnd::DispatchQueue::main().async(std::move(work));
    }
}

}  // namespace

void BTBaseManager::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    AudioBaseManager::setListener(manager);
    // Attaching a manager leaves an open scan window alone; only a null one closes it.
    if (manager) return;
    std::weak_ptr<BTBaseManager> self = weakSelf<BTBaseManager>();
    onMainThread([self] {
        if (auto adapter = self.lock()) adapter->closeSearchWin();
    });
}

void BTBaseManager::didFineNewDevices(const POSDeviceList& devices) {
    // With no delegate attached the report is dropped, not kept for a later one.
    if (auto d = posDelegate()) d->zkPOSNewDevices(currentPosType(), devices);
}

void BTBaseManager::didPOSBTStateChange(POSBTStateType state, const std::string& msg) {
    if (auto d = posDelegate()) d->zkPOSPosBTState(currentPosType(), state, msg);
}

void BTBaseManager::isBTNotConnect() {
    didPOSBTStateChange(POSBTStateNotConnected, "设备未连接");
    std::weak_ptr<BTBaseManager> self = weakSelf<BTBaseManager>();
    onMainThread([self] {
        auto adapter = self.lock();
        if (!adapter) return;
        auto scan = std::dynamic_pointer_cast<BTScanViewController>(ui::LayoutRegistry::createScreen("BTScanViewController"));
        // Checked before the old window is closed: if the screen can't be created, an earlier
        // window stays up.
        if (!scan) return;
        scan->delegate = std::static_pointer_cast<BTScanViewControllerDelegate>(adapter);
        scan->posType = adapter->currentPosType();
        // A window still open from an earlier attempt is replaced.
        adapter->closeSearchWin();
        adapter->searchWin_ = std::make_shared<ui::Window>();
        adapter->searchWin_->setRootViewController(fnd::make<ZkNavigationController>(scan));
        adapter->searchWin_->makeKeyAndVisible();
    });
}

void BTBaseManager::isBTConnected() {
    std::weak_ptr<BTBaseManager> self = weakSelf<BTBaseManager>();
    onMainThread([self] {
        if (auto adapter = self.lock()) adapter->closeSearchWin();
        // Held weakly: an adapter released meanwhile reads nothing.
        fnd::DispatchQueue::main().after(fnd::fromSeconds(kKsnDelaySeconds), [self] {
            if (auto adapter = self.lock()) adapter->getKsn_();
        });
    });
    didPOSBTStateChange(POSBTStateConnected, "连接成功");
}

void BTBaseManager::closeSearchWin() {
    // Emptying the member first makes a repeated or nested close find null and return.
    auto window = std::move(searchWin_);
    searchWin_ = nullptr;
    if (!window) return;
    auto views = window->subviews();
    for (auto& v : views) v->removeFromSuperview();
    window->resignKeyWindow();
    window->setHidden(true);
    // Released on the next turn of the main loop: the close may come from an action of the window's own screen.
    fnd::DispatchQueue::main().async([window = std::move(window)] {});
}
