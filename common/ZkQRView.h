#pragma once
// The QR view: makes the QR picture of a text (optionally with a small picture in its middle), reads a
// code from a still picture, and runs a camera scanner (the grey-scale camera picture, a square frame
// picture and a sweeping scan line) whose first decoded code goes to the delegate.
#include <memory>
#include <optional>
#include <string>

#include "platform/device/Capture.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class ZkQRDelegate {
public:
    virtual ~ZkQRDelegate() = default;
    virtual void ZkQRViewDidGetContent(const std::string& /*text*/) {}
    virtual void ZkQRViewError(const std::string& /*message*/) {}
    virtual void ZkQRViewDidGetImage(const ui::ImagePtr& /*image*/) {}
};

class ZkQRView : public ui::View, public dev::CaptureDelegate {
public:
    ZkQRView() = default;
    explicit ZkQRView(ui::Rect frame) : ui::View(frame) {}
    const char* className() const override { return "ZkQRView"; }

    // Builds the scanner the first time; later re-lays out the preview and the frame picture. Both ways
    // start one more scan line.
    void initElements();
    void showRedLine();
    void startScan();
    void stopScan();
    bool isScaning() const { return capture_ && capture_->running(); }

    // The text of the code in the picture; nothing (and the error "数据获取失败") when it holds none.
    std::optional<std::string> getQRResult(const ui::ImagePtr& image);
    // The 800 × 800 QR picture of the text (nil and a null value count as the empty text), with the
    // sub-picture composed into its middle when given; nullptr (and the error) when it cannot be made.
    ui::ImagePtr getQRImage(const fnd::Value& text, const ui::ImagePtr& subImage = nullptr);
    // The sub-picture drawn unscaled over the middle of the QR picture (clipped when larger).
    ui::ImagePtr addSubImage(const ui::ImagePtr& image, const ui::ImagePtr& sub);

    void captureResult(dev::Capture& capture, const std::optional<std::string>& text) override;

    void drawRect(ui::Rect rect) override;

    void setDelegate(std::weak_ptr<ZkQRDelegate> delegate) { delegate_ = std::move(delegate); }
    double rectH() const { return rectH_; }
    void setRectH(double side) { rectH_ = side; }
    const std::shared_ptr<dev::Capture>& capture() const { return capture_; }
    const std::shared_ptr<ui::ImageView>& imageV() const { return imageV_; }
    const std::shared_ptr<ui::View>& redLine() const { return redLine_; }
    bool stoped() const { return stoped_; }

protected:
    void init() override;

private:
    std::shared_ptr<ui::ImageView> imageV_;
    std::shared_ptr<ui::View> redLine_;
    bool stoped_ = false;
    std::weak_ptr<ZkQRDelegate> delegate_;
    double rectH_ = 0;
    std::shared_ptr<dev::Capture> capture_;
};
