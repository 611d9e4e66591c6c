#pragma once
// The paging logic shared by the advert carousel and its table-row form: a paging strip of pictures, a page
// marker on the strip's bottom edge, a jump to a page a moment after its marker is tapped, and, with automatic
// advance, a jump to the next page every cycle time. The owner decides where the strip sits, how the marker
// is coloured and centred, and which count of automatic advances it shares.
#include <memory>

#include "common/ImageScrollView.h"
#include "common/PageControlView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

template <class Base>
class PagedCarousel : public Base, public ui::ScrollViewDelegate {
public:
    static constexpr double kPageJumpDelaySeconds = 0.3;
    static constexpr double kShortestCycleSeconds = 1.0;
    static constexpr double kShortCycleReplacementSeconds = 1.5;

    using Base::Base;

    // One automatic advance, and the next one a cycle later.
    void pageAutoScroll();
    void pageControlAction(const std::shared_ptr<ui::View>& mark);
    void setPageControlAtPage(int page);
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    int arrayCount() const { return arrayCount_; }
    const std::shared_ptr<ImageScrollView>& imageScrollView() const { return imageScrollView_; }
    const std::shared_ptr<PageControlView>& pageControlView() const { return pageControlView_; }

    bool hidePageControl = false;
    bool autoScroll = false;
    int pageControlViewType = 0;
    double cycleTime = 0;

protected:
    // Puts the strip over `frame` of this view, resizing with it.
    void installStrip(ui::Rect frame);
    // Shows `entries`: a fresh marker, the pictures, and the automatic advance restarted when asked for.
    void showImages(const fnd::Array& entries);

    // The page of the last automatic advance, as counted for this kind of carousel.
    virtual int& advanceCounter() = 0;
    virtual double markerCentreX() const = 0;
    // Colours a bar marker (type other than 0); the marker's own colours stay by default.
    virtual void styleBarMarker(PageControlView&) {}

private:
    std::shared_ptr<ImageScrollView> imageScrollView_;
    std::shared_ptr<PageControlView> pageControlView_;
    int arrayCount_ = 0;
};

extern template class PagedCarousel<ui::View>;
extern template class PagedCarousel<ui::TableViewCell>;
