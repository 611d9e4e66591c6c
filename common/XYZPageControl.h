#pragma once
// A page control whose dots are drawn with two pictures: imageCurrent for the current page, imageNormal for
// the others. Every change of the pages, of the current page or of a picture dresses the dots again.
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"

class XYZPageControl : public ui::PageControl {
public:
    const char* className() const override { return "XYZPageControl"; }
    static void registerClass();

    void setNumberOfPages(int pages) override;
    void setCurrentPage(int page) override;
    void updateCurrentPageDisplay() override;
    void endTrackingWithTouch(ui::Point point) override;

    const ui::ImagePtr& imageNormal() const { return mImageNormal; }
    void setImageNormal(ui::ImagePtr image);
    const ui::ImagePtr& imageCurrent() const { return mImageCurrent; }
    void setImageCurrent(ui::ImagePtr image);

    // Dot i takes imageCurrent when i is the current page, imageNormal otherwise; nothing while both
    // pictures are unset.
    void updateDots();

private:
    ui::ImagePtr mImageNormal;
    ui::ImagePtr mImageCurrent;
};
