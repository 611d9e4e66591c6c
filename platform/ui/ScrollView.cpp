/*
 * Moves a view's content offset on request from code, a driven drag or a zoom. Each path stores
 * the new offset before calling didScroll, so a delegate reads the current position. A drag runs
 * from its first event to its last within one call, and its deceleration is a single jump to the
 * resting offset. clampedOffset defines the resting range for drags, zooms and
 * scrollRectToVisible, while setContentOffset takes its point as given.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/MainThread.h"

namespace ui {

void ScrollView::setContentOffset(Point p, bool animated) {
    requireMainThread("ScrollView::setContentOffset");
    if (p == offset_) return;
    offset_ = p;
    didScroll();
    if (animated) {
        // The offset has already jumped; only the end-of-animation event waits 0.3 s. The captured
        // pointer keeps the view alive until then, and the delegate is looked up when the event
        // fires.
        auto self = sharedSelf<ScrollView>();
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0.3), [self] {
            if (auto d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

void ScrollView::didScroll() {
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::didEndDragging(bool willDecelerate) {
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
}

Point ScrollView::clampedOffset(Point p) const {
    Size b = bounds().size;
    // std::clamp needs its upper bound to be no less than its lower. With zero insets, content 100
    // high in a view 480 high gives -380, raised to 0; content 1000 high gives 520.
    double maxX = std::max(-contentInset.left, contentSize_.width + contentInset.right - b.width);
    double maxY = std::max(-contentInset.top, contentSize_.height + contentInset.bottom - b.height);
    return {std::clamp(p.x, -contentInset.left, maxX), std::clamp(p.y, -contentInset.top, maxY)};
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Size b = bounds().size;
    Point p = offset_;
    // The far edge is handled before the near one, so a rectangle larger than the view ends
    // aligned to its top. In a view 480 high at offset 0, a rectangle from 100 to 700 first gives
    // 220, then 100.
    if (rect.maxY() > p.y + b.height) p.y = rect.maxY() - b.height;
    if (rect.minY() < p.y) p.y = rect.minY();
    if (rect.maxX() > p.x + b.width) p.x = rect.maxX() - b.width;
    if (rect.minX() < p.x) p.x = rect.minX();
    setContentOffset(clampedOffset(p), animated);
}

void ScrollView::drag(double dx, double dy, bool flick) {
    requireMainThread("ScrollView::drag");
    if (!scrollEnabled) return;
    // Holds the view through the delegate calls below, any of which may release its last other
    // owner.
    auto self = sharedSelf<ScrollView>();
    dragging_ = true;
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    Point target{offset_.x + dx, offset_.y + dy};
    if (!bounces) target = clampedOffset(target);
    if (!(target == offset_)) {
        offset_ = target;
        didScroll();
    }
    dragging_ = false;
    bool decelerate = flick || pagingEnabled;
    didEndDragging(decelerate);
    // Read after did-end-dragging, so an offset the delegate set there is the one that settles.
    Point settled = clampedOffset(offset_);
    if (pagingEnabled) {
        Size b = bounds().size;
        // In a view 320 wide, offset 200 is 0.625 pages and settles at 320, while 150 settles at
        // 0. Rounding can pass the end of the content: with a width of 800, offset 480 rounds to
        // 640, and the second clamp brings it back to 480.
        if (b.width > 0) settled.x = std::round(settled.x / b.width) * b.width;
        if (b.height > 0 && contentSize_.height > b.height) settled.y = std::round(settled.y / b.height) * b.height;
        settled = clampedOffset(settled);
    }
    if (decelerate) {
        decelerating_ = true;
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
    }
    // An offset pulled past the edge returns here even without deceleration, with a second
    // did-scroll.
    if (!(settled == offset_)) {
        offset_ = settled;
        didScroll();
    }
    if (decelerate) {
        decelerating_ = false;
        if (auto d = scrollDelegate()) d->scrollViewDidEndDecelerating(*this);
    }
}

void ScrollView::setZoomScale(double scale, bool) {
    requireMainThread("ScrollView::setZoomScale");
    zoom(scale, std::nullopt);
}

void ScrollView::zoomToRect(Rect rect, bool) {
    requireMainThread("ScrollView::zoomToRect");
    const Size b = bounds().size;
    double scale = zoomScale_;
    // The smaller ratio lets the whole rectangle fit: 160 × 160 in a 320 × 480 view gives 2, not
    // 3. An empty rectangle keeps the present scale and only recentres.
    if (rect.size.width > 0 && rect.size.height > 0) scale = std::min(b.width / rect.size.width, b.height / rect.size.height);
    zoom(scale, Point{rect.midX(), rect.midY()});
}

void ScrollView::zoom(double scale, std::optional<Point> middle) {
    auto d = scrollDelegate();
    auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view) return;
    auto self = sharedSelf<ScrollView>();
    // When the maximum is below the minimum, the minimum wins.
    scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
    if (!(scale > 0)) return;
    const Size b = bounds().size;
    const Point origin = view->frame().origin;
    // Without a point to centre on, the middle of the visible part stays where it is.
    if (!middle) middle = Point{(offset_.x + b.width / 2 - origin.x) / zoomScale_, (offset_.y + b.height / 2 - origin.y) / zoomScale_};
    const Size base = view->bounds().size;
    view->setTransform(Transform::scale(scale, scale));
    // The centre lies half the scaled size from the origin: a view 200 wide at scale 2 is centred
    // at origin.x + 200, and the content ends at origin.x + 400.
    view->setCenter({origin.x + base.width * scale / 2, origin.y + base.height * scale / 2});
    zoomScale_ = scale;
    contentSize_ = {origin.x + base.width * scale, origin.y + base.height * scale};
    // With the origin at 0, width 320, offset 100 and scale 2, the middle is (100 + 160) / 2 = 130
    // in the view's own coordinates; at scale 3 the offset becomes 130 × 3 - 160 = 230. The middle
    // has to be worked out before zoomScale_ changes.
    const Point target =
        clampedOffset({origin.x + middle->x * scale - b.width / 2, origin.y + middle->y * scale - b.height / 2});
    if (!(target == offset_)) {
        offset_ = target;
        didScroll();
    }
    d->scrollViewDidZoom(*this);
}

void ScrollView::describe(std::vector<std::string>& parts) const {
    if (offset_.x != 0 || offset_.y != 0) parts.push_back(fnd::format("offset=%g,%g", offset_.x, offset_.y));
    if (zoomScale_ != 1) parts.push_back(fnd::format("zoom=%g", zoomScale_));
    View::describe(parts);
}

}  // namespace ui
