#pragma once
// A view whose content is larger than itself: content size, offset and insets, paging, zooming of the view
// its delegate names, and the delegate's drag, deceleration and zoom events (the driver drags it).
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The view that zooms (a subview of the scroll view); without one the scroll view does not zoom.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
};

class ScrollView : public View {
public:
    ScrollView() { setClipsToBounds(true); }
    explicit ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }
    const char* className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return offset_; }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset;
    bool pagingEnabled = false;
    bool scrollEnabled = true;
    bool bounces = true;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    // Zooming: the scale of the delegate's view for zooming, kept between the minimum and the maximum.
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;
    double zoomScale() const { return zoomScale_; }
    // Scales the view for zooming about the middle of the visible part; the content size becomes the scaled
    // view's size and the offset keeps that middle in place as far as the content allows. The change is
    // applied at once, animated or not; nothing happens without a view for zooming.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that the rectangle (in the zooming view's own coordinates) fills the scroll view as far as
    // the scale limits allow, centred on the rectangle's middle.
    void zoomToRect(Rect rect, bool animated);
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }

    // Scrolls so that the rectangle (content coordinates) is visible.
    void scrollRectToVisible(Rect rect, bool animated);
    // A finger drag by (dx, dy) content points (positive dy scrolls down): will-begin-dragging, the offset
    // change with did-scroll, did-end-dragging, and, when it pages or was flicked, the deceleration events
    // with the offset snapped to a page. The offset is not clamped while dragging (pulling past the top is
    // what the refresh table reacts to) but settles inside the content afterwards.
    void drag(double dx, double dy, bool flick = false);

    Point contentOffsetForChildren() const override { return offset_; }
    void describe(std::vector<std::string>& parts) const override;

protected:
    virtual void didScroll();
    virtual void didEndDragging(bool willDecelerate);
    Point clampedOffset(Point p) const;

private:
    // Zooms to the scale (brought within the limits) with the point of the zooming view (own coordinates)
    // in the middle, or without one keeping the middle of the visible part in place.
    void zoom(double scale, std::optional<Point> middleInZoomingView);

    Size contentSize_;
    Point offset_;
    double zoomScale_ = 1;
    bool dragging_ = false, decelerating_ = false;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
};

}  // namespace ui
