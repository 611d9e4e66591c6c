#pragma once
// An agreement text supplied by the caller, accepted with "同意", which is the only way back. The button under
// the text goes on to the binding form of a withdrawal card, leaving the agreement beneath it.
#include <memory>
#include <string>

#include "common/OstrelUIViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class WithProtocolViewController : public ui::ViewController, public OstrelUIViewController {
public:
    const char* className() const override { return "WithProtocolViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Accepting returns to the calling screen.
    void showInfo() override;
    // Pushes the withdrawal card's binding form, made by its class name; nothing when the build has none.
    void agree();

    static constexpr const char* kAgreeTitle = "同意并绑定银行卡";

    std::shared_ptr<ui::TextView> textview;
    std::shared_ptr<ui::Button> agreeButton;
    std::string text;  // set before the view loads
};
