#pragma once
// A row of page dots, one per page, the current one marked. A touch on the left half of the control goes one
// page back, on the right half one page on, and sends a value-changed action; the dots are the control's
// subviews, in page order, so a subclass may dress them.
#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 16;

    using Control::Control;
    const char* className() const override { return "PageControl"; }

    int numberOfPages() const { return numberOfPages_; }
    // Rebuilds the dots; the current page stays within the pages.
    virtual void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Kept within 0 and the last page.
    virtual void setCurrentPage(int page);
    // The page the dots mark (the current page, or the last one shown while the display is deferred).
    int displayedPage() const { return displayedPage_; }
    virtual void updateCurrentPageDisplay();
    bool defersCurrentPageDisplay = false;
    bool hidesForSinglePage = false;

    // The end of a touch at the point (in the control's coordinates): one page back or on, by the half the
    // touch ended in.
    virtual void endTrackingWithTouch(Point point);
    void touchesEnded() override;
    void touchesEndedAt(Point point) override;

    std::vector<std::string> texts() const override;
    bool showsSubviews() const override { return false; }

private:
    void layoutDots();
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    int displayedPage_ = 0;
};

}  // namespace ui
