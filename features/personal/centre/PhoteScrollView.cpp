/*
 * Builds a zoomable picture page and turns a double tap into one of two moves: back to scale 1
 * when the page is already at its maximum, otherwise towards a square centred on the tapped point.
 */
#include "features/personal/centre/PhoteScrollView.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"

PhoteScrollView::PhoteScrollView(ui::Rect frame) : ui::ScrollView(frame) {
    minimumZoomScale = 1;
    maximumZoomScale = kMaximumZoom;
    imageView = ui::makeView<ui::ImageView>(bounds());
    imageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imageView);
}

void PhoteScrollView::registerClass() {
    fnd::Registry::define<PhoteScrollView>("PhoteScrollView")
        .method("zoomInOrOut:", [](PhoteScrollView& s, const fnd::Arguments& a) {
            if (auto tap = a.empty() ? nullptr : std::dynamic_pointer_cast<ui::GestureRecognizer>(a.at(0).handle())) {
                s.zoomInOrOut(*tap);
            }
        });
}

void PhoteScrollView::init() {
    ui::ScrollView::init();
    setScrollDelegate(weakSelf<PhoteScrollView>());
    auto doubleTap = ui::GestureRecognizer::tap(sharedSelf(), "zoomInOrOut:");
    doubleTap->setNumberOfTapsRequired(2);
    addGestureRecognizer(doubleTap);
}

void PhoteScrollView::zoomInOrOut(const ui::GestureRecognizer& tap) {
    // Any scale below the maximum, such as 1.5, still zooms in; only from 2.5 does a double tap
    // reset the page.
    if (zoomScale() >= kMaximumZoom) {
        setZoomScale(1, true);
        return;
    }
    // The tapped point in the page's content.
    ui::Point point = tap.locationInView(*this);
    point.x += contentOffset().x;
    point.y += contentOffset().y;
    // Half of 80 is 40, so a point of (100, 200) gives a square from (60, 160) to (140, 240).
    const double half = kZoomSquare / 2;
    zoomToRect(ui::Rect(point.x - half, point.y - half, kZoomSquare, kZoomSquare), true);
}
