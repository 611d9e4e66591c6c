/*
 * Runs the camera as a code scanner and passes the text it reads to a delegate. viewDidLoad builds
 * the preview frame and the capture, then starts it; the frame decoder turns grey frames into
 * text, and captureResult receives the outcome. Appearing and disappearing restart and stop the
 * same capture, so the camera does not run behind another screen.
 */
#include "payment/ZbarScanViewController.h"

#include "common/MsgHelp.h"
#include "platform/foundation/Registry.h"
#include "platform/media/QrCode.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"

void ZbarScanViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<ZbarScanViewController>("ZbarScanViewController");
}

void ZbarScanViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    initBackTitle("back");
    setTitle("条码扫描");
    readerView = ui::makeView<ui::View>(ui::Rect(10, 10, 300, 300));
    readerView->setBackgroundColor(ui::Color::black());
    readerView->layer().borderWidth = 1;
    readerView->layer().borderColor = ui::Color{0, 0, 0, 0.5, {}};
    readerView->layer().cornerRadius = 8;
    readerView->layer().masksToBounds = true;
    view()->addSubview(readerView);
    // The hint covers y 270 to 300, inside the preview frame, so it is added after readerView to
    // lie on top of it.
    auto hint = ui::makeView<ui::Label>(ui::Rect(10, 270, 300, 30));
    setLabel(*hint, ui::Rect(10, 270, 300, 30), "*请将条码置于框内。", ui::Color::darkGray(), ui::Font{14, false, "Helvetica"},
             false);
    view()->addSubview(hint);
    capture = fnd::make<dev::Capture>();
    capture->setDelegate(weakSelf<ZbarScanViewController>());
    // One reader per capture: its queue decodes one frame at a time.
    capture->setFrameDecoder([decoder = std::make_shared<media::QrFrameDecoder>()](const dev::GreyFrame& frame)
                                 -> std::optional<std::string> {
        // No symbol gives nullopt, while a symbol without data gives an empty string; keeping the
        // two apart lets captureResult complain only about a symbol that was really seen.
        auto symbol = decoder->decode(frame.luminance, frame.width, frame.height);
        return symbol ? std::optional<std::string>(symbol->text) : std::nullopt;
    });
    capture->setLuminance(true);
    auto& layer = *capture->luminanceLayer();
    // Same rectangle as readerView, so the picture fills the black frame; the two must be changed
    // together.
    layer.x = 10, layer.y = 10, layer.width = 300, layer.height = 300;
    capture->start();
}

void ZbarScanViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // viewDidLoad has already started the capture for the first appearance; this restarts it after
    // viewWillDisappear stopped it.
    if (capture && !capture->running()) capture->start();
}

void ZbarScanViewController::viewWillDisappear(bool animated) {
    VarnelViewController::viewWillDisappear(animated);
    if (capture) capture->stop();
}

void ZbarScanViewController::captureResult(dev::Capture&, const std::optional<std::string>& text) {
    barcode.clear();
    barcode = text.value_or("");
    if (barcode.empty()) {
        fnd::make<ui::AlertView>("提示", "不支持此条形码格式", std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))
            ->show();
        return;
    }
    // The delegate is held weakly, so if its owner is gone the text simply stays in barcode.
    if (auto d = delegate.lock()) d->zbarcodeReaded(barcode);
}
