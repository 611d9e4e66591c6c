/*
 * Keeps the dots dressed in two pictures: each override lets the base class act first and then
 * runs updateDots. That order matters because updateDots reads the current page and the subviews
 * as the base has left them.
 */
#include "common/XYZPageControl.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/ImageView.h"

void XYZPageControl::registerClass() { fnd::Registry::define<XYZPageControl>("XYZPageControl"); }

void XYZPageControl::setNumberOfPages(int pages) {
    ui::PageControl::setNumberOfPages(pages);
    updateDots();
}

void XYZPageControl::setCurrentPage(int page) {
    ui::PageControl::setCurrentPage(page);
    updateDots();
}

void XYZPageControl::updateCurrentPageDisplay() {
    ui::PageControl::updateCurrentPageDisplay();
    updateDots();
}

void XYZPageControl::endTrackingWithTouch(ui::Point point) {
    ui::PageControl::endTrackingWithTouch(point);
    updateDots();
}

void XYZPageControl::setImageNormal(ui::ImagePtr image) {
    mImageNormal = std::move(image);
    updateDots();
}

void XYZPageControl::setImageCurrent(ui::ImagePtr image) {
    mImageCurrent = std::move(image);
    updateDots();
}

void XYZPageControl::updateDots() {
    // One picture is enough to go on; dots of the kind whose picture is unset then get a null
    // image.
    if (!mImageNormal && !mImageCurrent) return;
    int i = 0;
    for (const auto& view : subviews()) {
        if (auto dot = std::dynamic_pointer_cast<ui::ImageView>(view)) {
            dot->setImage(i == currentPage() ? mImageCurrent : mImageNormal);
        }
        // The index counts subviews of other types too, so a dot's number is its place among all
        // subviews.
        ++i;
    }
}
