/*
 * Launches the drawing of the QR picture from init, right after the image view is in place, so
 * viewDidLoad only sets the title and the back button. The text comes from the agent information,
 * crosses to a detached thread to be drawn, and returns to the main thread as an image.
 */
#include "features/personal/more/WxQrViewController.h"

#include "common/ZkQRView.h"
#include "features/personal/more/MoreRules.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "protocol/ModelAgent.h"

void WxQrViewController::registerClass() { fnd::Registry::define<WxQrViewController>("WxQrViewController"); }

void WxQrViewController::init() {
    VarnelViewController::init();
    imageV = ui::makeView<ui::ImageView>(ui::Rect(0, 0, kSide, kSide));
    imageV->setCenter(view()->center());
    view()->addSubview(imageV);
    qrImage(more::officialAccountQrText(ModelAgent::getAgentInfo()));
}

void WxQrViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    navigationItem()->setTitle("微信公众号");
    initBackTitle("back");
}

void WxQrViewController::qrImage(const fnd::Value& text) {
    if (!text.isText()) return;
    // The drawing view is made here and handed to the job, which only draws with it; the main thread lets
    // it go with the picture.
    auto drawer = fnd::make<ZkQRView>();
    fnd::Thread::detach("wxQrImage", [weak = weakSelf<WxQrViewController>(), text, drawer]() mutable {
        ui::ImagePtr image = drawer->getQRImage(text);
        fnd::performOnMainThread(
            [weak, image, drawer = std::move(drawer)]() mutable {
                // The job holds the page only weakly, so leaving early does not keep it alive; the
                // finished picture is then dropped.
                if (auto screen = weak.lock()) screen->imageV->setImage(image);
                drawer.reset();
            },
            true);
    });
}
