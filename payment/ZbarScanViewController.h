#pragma once
// "条码扫描": the camera as a bar-code and QR-code reader. While the screen is visible every camera frame is
// decoded; the first symbol's text goes to the delegate, which decides what follows (the screen does not
// close itself). A symbol without data shows "不支持此条形码格式" and scanning goes on.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/device/Capture.h"

class ZbarViewDelegate {
public:
    virtual ~ZbarViewDelegate() = default;
    virtual void zbarcodeReaded(const std::string& text) = 0;
};

class ZbarScanViewController : public VarnelViewController, public dev::CaptureDelegate {
public:
    const char* className() const override { return "ZbarScanViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void captureResult(dev::Capture&, const std::optional<std::string>& text) override;

    std::weak_ptr<ZbarViewDelegate> delegate;
    std::shared_ptr<ui::View> readerView;
    std::shared_ptr<dev::Capture> capture;
    std::string barcode;
};
