#pragma once
// A view whose content is larger than itself: content size, offset and insets, paging, and the delegate's
// drag and deceleration events (the driver drags it).
#include <memory>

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
    Size contentSize_;
    Point offset_;
    bool dragging_ = false, decelerating_ = false;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
};

}  // namespace ui
