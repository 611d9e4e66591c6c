/*
 * Handles QR codes three ways: encoding a text, decoding a still picture and scanning with the
 * camera, all reporting to one weakly held delegate. The scanner is built by initElements, which
 * must run before startScan. From there frames go through the decoder set on the capture, and
 * captureResult stops the scan before it reports. The stoped_ flag is what makes results after a
 * stop go unheard.
 */
#include "common/ZkQRView.h"

#include <cmath>

#include "common/ImageCategories.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/QrCode.h"
#include "platform/ui/Animation.h"

namespace {
constexpr int kQRSide = 800;
constexpr double kDefaultRectH = 200;
const ui::Color kScanLineColor{0, 1, 0, 1, {}};
}  // namespace

void ZkQRView::init() {
    ui::View::init();
    initElements();
}

void ZkQRView::initElements() {
    // Capture, decoder and frame picture are made together once, so capture_ being set implies
    // that imageV_ is too.
    if (!capture_) {
        capture_ = fnd::make<dev::Capture>();
        capture_->setCamera(dev::CameraPosition::Back);
        capture_->setRotation(90);
        // The view owns the capture, so the capture gets a weak reference back to avoid a cycle.
        capture_->setDelegate(weakSelf<ZkQRView>());
        capture_->setLuminance(true);
        // One reader per capture: its queue decodes one frame at a time.
        capture_->setFrameDecoder([decoder = std::make_shared<media::QrFrameDecoder>()](const dev::GreyFrame& frame)
                                      -> std::optional<std::string> {
            auto symbol = decoder->decode(frame.luminance, frame.width, frame.height);
            return symbol ? std::optional<std::string>(symbol->text) : std::nullopt;
        });
        // Zero means no side was chosen. A side set after this point changes later scan lines but
        // not the size of the frame picture.
        if (rectH_ == 0) rectH_ = kDefaultRectH;
        imageV_ = fnd::make<ui::ImageView>(ui::Rect(0, 0, rectH_, rectH_));
        auto path = fnd::Bundle::pathForResource("pick_bg@2x", "png");
        // A missing resource leaves the frame picture empty; scanning does not depend on it.
        imageV_->setImage(path ? imageWithPath(*path) : nullptr);
        imageV_->setContentMode(ui::ContentMode::ScaleToFill);
        addSubview(imageV_);
    }
    const ui::Rect all = bounds();
    auto& layer = *capture_->luminanceLayer();
    layer.x = all.origin.x, layer.y = all.origin.y, layer.width = all.size.width, layer.height = all.size.height;
    imageV_->setCenter(center());
    showRedLine();
}

void ZkQRView::showRedLine() {
    const ui::Point c = center();
    const double r = rectH_;
    // Inset by 5 on each side of the frame: centre (160, 240) and side 200 put the line at (65,
    // 145), 190 wide and 1 high. It sweeps down to y = 335.
    auto line = fnd::make<ui::View>(ui::Rect(c.x - r / 2 + 5, c.y - r / 2 + 5, r - 10, 1));
    line->setBackgroundColor(kScanLineColor);
    line->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(line);
    redLine_ = line;
    const double bottom = c.y + r / 2 - 5;
    // A repeating animation can outlast the view, so its completion holds the view weakly.
    std::weak_ptr<ZkQRView> weak = weakSelf<ZkQRView>();
    ui::Animation::animate(
        1.0, 0, ui::AnimationOptionRepeat,
        [line, bottom] {
            ui::Rect frame = line->frame();
            frame.origin.y = bottom;
            line->setFrame(frame);
        },
        [weak](bool) {
            if (auto self = weak.lock(); self && self->redLine_) self->redLine_->removeFromSuperview();
        });
}

// Needs capture_ from initElements: isScaning answers false without one, and the next step uses
// it.
void ZkQRView::startScan() {
    if (isScaning()) return;
    capture_->start();
    if (redLine_) redLine_->setHidden(false);
    // Cleared on every start, or captureResult would go on dropping results after an earlier stop.
    stoped_ = false;
}

void ZkQRView::stopScan() {
    // When nothing is running, stoped_ keeps its value.
    if (!isScaning()) return;
    capture_->stop();
    if (redLine_) redLine_->setHidden(true);
    stoped_ = true;
}

std::optional<std::string> ZkQRView::getQRResult(const ui::ImagePtr& image) {
    // A missing picture or bitmap takes the same error path as a picture without a code.
    auto bitmap = image ? image->bitmap() : nullptr;
    auto symbol = bitmap ? media::decodeQrImage(*bitmap) : std::nullopt;
    auto delegate = delegate_.lock();
    if (!symbol) {
        // A failure is no text: a code could hold the message itself.
        if (delegate) delegate->ZkQRViewError("数据获取失败");
        return std::nullopt;
    }
    if (delegate) delegate->ZkQRViewDidGetContent(symbol->text);
    return symbol->text;
}

ui::ImagePtr ZkQRView::getQRImage(const fnd::Value& text, const ui::ImagePtr& subImage) {
    const std::string content = text.isNil() || text.isNull() ? std::string() : text.stringValue();
    media::QrEncoding encoding = media::encodeQr(content, kQRSide);
    auto delegate = delegate_.lock();
    // Failure reports the encoder's own message and returns before any sub-picture is composed.
    if (!encoding.image) {
        if (delegate) delegate->ZkQRViewError(encoding.error);
        return nullptr;
    }
    ui::ImagePtr image = ui::Image::withBitmap(std::move(*encoding.image));
    if (subImage) image = addSubImage(image, subImage);
    if (delegate) delegate->ZkQRViewDidGetImage(image);
    return image;
}

ui::ImagePtr ZkQRView::addSubImage(const ui::ImagePtr& image, const ui::ImagePtr& sub) {
    if (!image) return nullptr;
    const int W = int(image->size().width), H = int(image->size().height);
    const int w = sub ? int(sub->size().width) : 0, h = sub ? int(sub->size().height) : 0;
    // Scale 1 keeps one unit per pixel, so the result has the QR picture's size truncated to whole
    // numbers.
    media::BitmapContext context(W, H, 1);
    if (!context.valid()) return nullptr;
    if (auto bitmap = image->bitmap()) context.draw(*bitmap, {0, 0, double(W), double(H)});
    // Whole-number halves, truncated as integer division does (negative for a larger sub-picture).
    if (auto bitmap = sub ? sub->bitmap() : nullptr)
        context.draw(*bitmap, {double((W - w) / 2), double((H - h) / 2), double(w), double(h)});
    return ui::Image::withBitmap(context.image());
}

void ZkQRView::captureResult(dev::Capture&, const std::optional<std::string>& text) {
    if (stoped_) return;
    // Stops before the delegate hears of the result, so a delegate that calls startScan from its
    // callback is not stopped again. It also stops when no delegate is left.
    stopScan();
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (text) {
        delegate->ZkQRViewDidGetContent(*text);
    } else {
        delegate->ZkQRViewError("获取失败");
    }
}

// The given rectangle is ignored; every draw lays out again from the full bounds, reusing the
// existing capture.
void ZkQRView::drawRect(ui::Rect) { initElements(); }
