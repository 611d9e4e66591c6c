#pragma once
// An activity indicator with a caption beside it, sized for a navigation bar's title slot. The indicator
// is not started here; its user starts and stops it.
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

class ZkActivityView : public ui::View {
public:
    // The default frame (0, 0, 200, 35).
    ZkActivityView();
    explicit ZkActivityView(ui::Rect frame);
    const char* className() const override { return "ZkActivityView"; }

    const std::shared_ptr<ui::ActivityIndicatorView>& actView() const { return actView_; }
    void setActView(std::shared_ptr<ui::ActivityIndicatorView> v) { actView_ = std::move(v); }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    void setTextLabel(std::shared_ptr<ui::Label> l) { textLabel_ = std::move(l); }

private:
    std::shared_ptr<ui::ActivityIndicatorView> actView_;
    std::shared_ptr<ui::Label> textLabel_;
};
