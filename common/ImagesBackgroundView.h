#pragma once
// The advert carousel: a paging strip of pictures, a page marker on its bottom edge, a tap on a picture
// reported with its index, and, with automatic advance, a jump to the next page every cycle time. The pages
// of automatic advances are counted once for all carousels, so a swipe moves the pictures but not the count.
#include <memory>

#include "common/PagedCarousel.h"

class ImagesBackgroundView : public PagedCarousel<ui::View> {
public:
    // A frame narrower than 160 points becomes (0, 0, 320, 160).
    ImagesBackgroundView();
    const char* className() const override { return "ImagesBackgroundView"; }
    static void registerClass();
    void setFrame(ui::Rect frame) override;

    void setImageArray(const fnd::Array& entries, std::weak_ptr<ImageTouchViewDelegate> delegate = {});

    // The page of the last automatic advance, shared by every carousel.
    static int& sharedPageCounter();

protected:
    void init() override;
    int& advanceCounter() override { return sharedPageCounter(); }
    // Centred on the screen.
    double markerCentreX() const override;
    void styleBarMarker(PageControlView& marker) override;
};
