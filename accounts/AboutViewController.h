#pragma once
// The About screen of the More tab: the installed version, the distributor's company and a QR code of the
// application's download address (both from the agent information, else from the edition settings).
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class AboutViewController : public VarnelViewController {
public:
    AboutViewController() : VarnelViewController("AboutViewController") {}
    const char* className() const override { return "AboutViewController"; }

    // The class and its layout.
    static void registerClass();

    void viewDidLoad() override;

    // From the layout.
    std::shared_ptr<ui::Label> companyLabel;
    std::shared_ptr<ui::Label> versionLabel;
    std::shared_ptr<ui::ImageView> qrImageView;
};
