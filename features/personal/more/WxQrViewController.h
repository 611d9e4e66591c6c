#pragma once
// The official account's QR page: the QR picture of the account's address, drawn off the main thread and
// shown when done; the page itself shows at once.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"

class WxQrViewController : public VarnelViewController {
public:
    static constexpr double kSide = 280;

    const char* className() const override { return "WxQrViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    // Draws the QR picture of the text on a background thread and sets it on the main thread, the
    // background job waiting until it is set; nothing unless the value is a text.
    void qrImage(const fnd::Value& text);

    std::shared_ptr<ui::ImageView> imageV;

protected:
    void init() override;
};
