/*
 * Keeps a page count, a current page and a displayed page in step with a row of dot subviews. Page
 * changes go through setCurrentPage, which clamps the index, so a touch at either end changes
 * nothing and sends no action. The displayed page feeds the text and trails the current one while
 * its display is deferred.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/ImageView.h"

namespace ui {

void PageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(0, pages);
    const auto old = subviews();
    // Works on a copy of the list, since removing a dot changes subviews() during the loop.
    for (const auto& dot : old) dot->removeFromSuperview();
    for (int i = 0; i < numberOfPages_; ++i) addSubview(fnd::make<ImageView>());
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    displayedPage_ = currentPage_;
    layoutDots();
}

void PageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    if (!defersCurrentPageDisplay) displayedPage_ = currentPage_;
}

void PageControl::updateCurrentPageDisplay() { displayedPage_ = currentPage_; }

void PageControl::endTrackingWithTouch(Point point) {
    if (numberOfPages_ <= 0) return;
    const int before = currentPage_;
    setCurrentPage(point.x < bounds().size.width / 2 ? currentPage_ - 1 : currentPage_ + 1);
    if (currentPage_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

// A touch without a place ends in the middle, which counts as the right half.
void PageControl::touchesEnded() { touchesEndedAt(Point{bounds().size.width / 2, bounds().size.height / 2}); }

// The page changes, and its action is sent, before the base class handles the end of the touch.
void PageControl::touchesEndedAt(Point point) {
    endTrackingWithTouch(point);
    Control::touchesEnded();
}

std::vector<std::string> PageControl::texts() const {
    if (numberOfPages_ <= 0 || (hidesForSinglePage && numberOfPages_ == 1)) return {};
    return {"page " + std::to_string(displayedPage_ + 1) + " of " + std::to_string(numberOfPages_)};
}

void PageControl::layoutDots() {
    // The dots in a row, centred in the control.
    const double row = numberOfPages_ * kDotSpacing - (kDotSpacing - kDotSize);
    // With 3 pages the row is 3 * 16 - 9 = 39 wide; in a control 100 wide the dots start at 30.5,
    // 46.5 and 62.5.
    const double left = (bounds().size.width - row) / 2;
    const double top = (bounds().size.height - kDotSize) / 2;
    int i = 0;
    for (const auto& dot : subviews()) {
        dot->setFrame(Rect(left + i * kDotSpacing, top, kDotSize, kDotSize));
        ++i;
    }
}

}  // namespace ui
