#pragma once
// The advert carousel: a paging strip of pictures, a page marker on its bottom edge, a tap on a picture
// reported with its index, and, with automatic advance, a jump to the next page every cycle time. The pages
// of automatic advances are counted once for all carousels, so a swipe moves the pictures but not the count.
#include <memory>

#include "common/ImageScrollView.h"
#include "common/PageControlView.h"
#include "platform/foundation/Value.h"

class ImagesBackgroundView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kPageJumpDelaySeconds = 0.3;
    static constexpr double kShortestCycleSeconds = 1.0;
    static constexpr double kShortCycleReplacementSeconds = 1.5;

    // A frame narrower than 160 points becomes (0, 0, 320, 160).
    ImagesBackgroundView();
    const char* className() const override { return "ImagesBackgroundView"; }
    static void registerClass();
    void setFrame(ui::Rect frame) override;

    void setImageArray(const fnd::Array& entries, std::weak_ptr<ImageTouchViewDelegate> delegate = {});
    // One automatic advance, and the next one a cycle later.
    void pageAutoScroll();
    void pageControlAction(const std::shared_ptr<ui::View>& mark);
    void setPageControlAtPage(int page);
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // The page of the last automatic advance, shared by every carousel.
    static int& sharedPageCounter();

    int arrayCount() const { return arrayCount_; }
    const std::shared_ptr<ImageScrollView>& imageScrollView() const { return imageScrollView_; }
    const std::shared_ptr<PageControlView>& pageControlView() const { return pageControlView_; }

    bool hidePageControl = false;
    bool autoScroll = false;
    int pageControlViewType = 0;
    double cycleTime = 0;

protected:
    void init() override;

private:
    std::shared_ptr<ImageScrollView> imageScrollView_;
    std::shared_ptr<PageControlView> pageControlView_;
    int arrayCount_ = 0;
};
