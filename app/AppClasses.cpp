#include "app/AppClasses.h"

#include "app/GuideViewController.h"
#include "app/LoginPanelViewController.h"
#include "app/Model0ViewController.h"
#include "app/MoreCell.h"
#include "app/SegView.h"
#include "app/VarnelAppDelegate.h"
#include "app/VarnelViewController.h"
#include "platform/foundation/Registry.h"
#include "common/ImagesBackgroundView.h"
#include "common/JXSelectView.h"
#include "common/OstrelUIViewController.h"

void registerAppClasses() {
    // The payment screen tells the delegate of every payment's end by this name.
    fnd::Registry::define<VarnelAppDelegate>("VarnelAppDelegate")
        .method("orderPaySucceed:", [](VarnelAppDelegate& self, const fnd::Arguments& args) {
            self.orderPaySucceed(args.at(0).boolValue());
        });
    VarnelViewController::registerClass();
    LoginPanelViewController::registerClass();
    GuideViewController::registerClass();
    SegView::registerClass();
    ImagesBackgroundView::registerClass();
    JXSelectView::registerClass();
    OstrelUIViewController::registerClass();
    Model0ViewController::registerClass();
    MoreCell::registerClass();
}
