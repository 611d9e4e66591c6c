#pragma once
// One page of the photo examples: a picture that a double tap zooms into around the tapped point (up to
// 2.5 times) and a double tap at full zoom brings back to its whole size. The page is its own delegate.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class PhoteScrollView : public ui::ScrollView, public ui::ScrollViewDelegate {
public:
    static constexpr double kMaximumZoom = 2.5;
    // The side of the square around the tapped point that a double tap zooms to.
    static constexpr double kZoomSquare = 80;

    PhoteScrollView() : PhoteScrollView(ui::Rect{}) {}
    explicit PhoteScrollView(ui::Rect frame);
    const char* className() const override { return "PhoteScrollView"; }
    static void registerClass();

    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return imageView; }
    // The action of the double-tap recogniser.
    void zoomInOrOut(const ui::GestureRecognizer& tap);

    std::shared_ptr<ui::ImageView> imageView;

protected:
    void init() override;
};
