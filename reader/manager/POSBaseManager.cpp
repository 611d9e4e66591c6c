/*
 * Tells a command whether a reader was detected, and when none was, brings up the device chooser
 * instead.
 */
#include "reader/manager/POSBaseManager.h"

#include "common/MsgHelp.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/AppDelegateServices.h"

bool POSBaseManager::deviceHasConnected() {
    if (detected_) return true;
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    auto chooser = ui::LayoutRegistry::createScreen("SelectPOSViewController");
    auto delegate = AppDelegateServices::defaultDelegate();
    auto root = delegate && delegate->window() ? delegate->window()->rootViewController() : nullptr;
    // Without a chooser, delegate, window or root screen nothing is presented, but the answer is
    // still no, so the command stops either way.
    if (chooser && root) {
        root->presentViewController(fnd::make<ZkNavigationController>(chooser), true);
    } else {
        fnd::Log::error("reader", "no device chooser or no window to present it on");
    }
    return false;
}
