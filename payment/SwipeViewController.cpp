/*
 * Picks a title and an animation by the reader type that QmPOSManager reports and shows them while
 * a card is awaited. A text given to showWaitingFor is kept in waitingFor_ and replaces the title,
 * whether it comes before or after the view has loaded. Cancel goes to the same manager and does
 * not close the screen itself.
 */
#include "payment/SwipeViewController.h"

#include <utility>

#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "reader/manager/QmPOSManager.h"

namespace {
constexpr const char* kSwipeOrInsert = "请刷卡或插卡";
}

void SwipeViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<SwipeViewController>("SwipeViewController")
        .method("leftBarAction", [](SwipeViewController& self, const fnd::Arguments&) { self.leftBarAction(); });
    ui::LayoutRegistry::add("SwipeViewController", [](fnd::Object&) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        root->setBackgroundColor(ui::Color::white());
        return root;
    });
}

// Types 1 to 5 are asked to swipe only. Types 21 and 23 to 26 share an animation of their own,
// while 22 gets the general one at the end.
SwipeViewController::Prompt SwipeViewController::promptFor(POSType type) {
    if (type >= 1 && type <= 5) return {"请刷卡", "cardSwipe@2x"};
    if (type == 21 || (type >= 23 && type <= 26)) return {kSwipeOrInsert, "cardM360"};
    return {kSwipeOrInsert, "cardIc"};
}

void SwipeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kSwipeOrInsert);
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Cancel, sharedSelf(), "leftBarAction"));
    setImages();
}

void SwipeViewController::showWaitingFor(const std::string& text) {
    waitingFor_ = text;
    // Before the view has loaded the text is only kept; setImages uses it later.
    if (!isViewLoaded()) return;
    setTitle(waitingFor_.empty() ? promptFor(QmPOSManager::sharedQmPOSManager()->currentPOSType()).title : waitingFor_);
}

void SwipeViewController::leftBarAction() {
    // A second tap before the prompt has gone is the same act: the reader is asked to stop once.
    if (std::exchange(cancelAsked_, true)) return;
    QmPOSManager::sharedQmPOSManager()->cancelSwipeByPerson();
}

void SwipeViewController::setImages() {
    const Prompt prompt = promptFor(QmPOSManager::sharedQmPOSManager()->currentPOSType());
    setTitle(waitingFor_.empty() ? prompt.title : waitingFor_);
    const ui::Rect bounds = view()->bounds();
    gifView = fnd::make<SvGifView>(ui::Point{bounds.size.width / 2, bounds.size.height / 2},
                                   fnd::Bundle::pathForResource(prompt.animation, "gif"));
    gifView->setBackgroundColor(ui::Color::clear());
    // Both side margins stretch, so the animation stays centred across when the view changes size;
    // the top margin is fixed.
    gifView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleBottomMargin);
    view()->addSubview(gifView);
    gifView->startGif();
}
