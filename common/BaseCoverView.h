#pragma once
// A dimmed control over its parent that carries one sheet (the content view): the sheet slides in from the
// bottom (type 1) or the top (type 0) edge in 0.3 s while the cover fades in, and slides out when the
// dimmed area is touched. The owner adds the cover to the parent once, then for each showing sets the
// content view (and adds it to the cover), the type, and shows it.
#include <memory>

#include "platform/ui/Control.h"

class BaseCoverView : public ui::Control {
public:
    static constexpr double kAnimationSeconds = 0.3;

    explicit BaseCoverView(ui::Rect frame);
    const char* className() const override { return "BaseCoverView"; }

    int animationType() const { return animationType_; }
    // Stores the type and moves the sheet to its hidden place (just outside the cover's edge).
    void setAnimationType(int type);
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    // Keeps the view and its current frame; the view is not added here.
    void setContentView(std::shared_ptr<ui::View> view);
    ui::Rect contentFrame() const { return contentFrame_; }
    void setContentFrame(ui::Rect frame) { contentFrame_ = frame; }

    // Ends editing, then fades the cover in or out and slides the sheet to its edge position.
    void showContentView(bool show);
    void setContentViewPositionY(double y);

    // A touch on the dimmed area hides the sheet; it goes no further.
    void touchesBegan() override;
    void touchesEnded() override {}

private:
    // The sheet's y: shown at its edge inside the cover, or hidden just outside it.
    std::optional<double> contentY(bool shown) const;

    std::shared_ptr<ui::View> contentView_;
    int animationType_ = 0;
    ui::Rect contentFrame_;
};
