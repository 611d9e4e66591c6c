#pragma once
// A button that lays out its image above its title (layout 0) or beside it (layout 1), and can shrink to
// 90 % while pressed.
#include "platform/ui/Button.h"

class ZkButton : public ui::Button {
public:
    using ui::Button::Button;
    const char* className() const override { return "ZkButton"; }

    bool scaleEnable() const { return scaleEnable_; }
    void setScaleEnable(bool enable) { scaleEnable_ = enable; }
    int layoutType() const { return layoutType_; }
    void setLayoutType(int type) { layoutType_ = type; }

    ui::Rect imageRectForContentRect(ui::Rect contentRect) const override;
    ui::Rect titleRectForContentRect(ui::Rect contentRect) const override;

    // 90 % when pressed, full size otherwise; only with scaleEnable.
    void scaleMin(bool pressed);
    void touchesBegan() override;
    void touchesEnded() override;
    void touchesCancelled() override;

private:
    bool scaleEnable_ = false;
    int layoutType_ = 0;
};
