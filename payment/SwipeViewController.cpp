#include "payment/SwipeViewController.h"

#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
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

void SwipeViewController::leftBarAction() { QmPOSManager::sharedQmPOSManager()->cancelSwipeAction(); }

void SwipeViewController::setImages() {
    const Prompt prompt = promptFor(QmPOSManager::sharedQmPOSManager()->currentPOSType());
    setTitle(prompt.title);
    const ui::Rect bounds = view()->bounds();
    gifView = fnd::make<SvGifView>(ui::Point{bounds.size.width / 2, bounds.size.height / 2},
                                   fnd::Bundle::pathForResource(prompt.animation, "gif"));
    gifView->setBackgroundColor(ui::Color::clear());
    gifView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleBottomMargin);
    view()->addSubview(gifView);
    gifView->startGif();
}

void SwipeViewController::readCardNumber(const std::shared_ptr<ui::ViewController>& screen,
                                         std::function<void(const std::string& number)> onNumber) {
    screen->view()->endEditing(true);
    auto swipe = ui::LayoutRegistry::createScreen("SwipeViewController");
    std::weak_ptr<ui::ViewController> weak = screen;
    auto popToScreen = [weak] {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation && navigation->topViewController() != self) navigation->popToViewController(self, false);
    };
    QmPOSManager::sharedQmPOSManager()->getCardNumber(
        [weak, swipe, popToScreen](const std::string&, POSStateType state) {
            fnd::DispatchQueue::main().async([weak, swipe, popToScreen, state] {
                auto self = weak.lock();
                auto navigation = self ? self->navigationController() : nullptr;
                if (!navigation) return;
                const bool swipeOnTop = std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()) != nullptr;
                if (state == POSStateWaitingForCard && !swipeOnTop && swipe) navigation->pushViewController(swipe, true);
                if (state == POSStateEnded) popToScreen();
            });
        },
        [weak, popToScreen, onNumber = std::move(onNumber)](const std::string& text, bool failed) {
            fnd::DispatchQueue::main().async([weak, popToScreen, onNumber, text, failed] {
                if (weak.expired()) return;
                popToScreen();
                if (failed) {
                    fnd::make<ui::AlertView>("提示", text, std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
                    return;
                }
                onNumber(text);
            });
        });
}
