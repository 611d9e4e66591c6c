#pragma once
// An agreement text supplied by the caller, accepted with "同意", which is the only way back.
#include <memory>
#include <string>

#include "common/OstrelUIViewController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class WithProtocolViewController : public ui::ViewController, public OstrelUIViewController {
public:
    const char* className() const override { return "WithProtocolViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Accepting returns to the calling screen.
    void showInfo() override;

    std::shared_ptr<ui::TextView> textview;
    std::string text;  // set before the view loads
};
