#pragma once
// The help-text screen "用户须知": shows the cached help text of its help key each time it comes on screen,
// in the 12-point system font with the first line indented 15 points, the others 32, and the lines
// ending 30 points before the screen's width. A key without a cached text shows an empty text.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/TextView.h"

class InstructionViewController : public VarnelViewController {
public:
    static constexpr double kFontSize = 12;
    static constexpr double kFirstLineIndent = 15;
    static constexpr double kLineIndent = 32;
    static constexpr double kTailMargin = 30;

    InstructionViewController() : VarnelViewController("InstructionViewController") {}
    const char* className() const override { return "InstructionViewController"; }

    // The class with "setHelpKey:" and "setMenuItem:", and its layout.
    static void registerClass();

    // A home-menu tile opens the notice of its "helpKey".
    void setMenuItem(const fnd::Value& entry);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    std::shared_ptr<ui::TextView> txtView;  // from the layout
    std::string insKey;
};
