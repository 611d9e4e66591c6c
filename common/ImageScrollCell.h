#pragma once
// The advert carousel as a table row: the paging strip over the whole cell, the page marker on its bottom
// edge, and with automatic advance a jump to the next page every cycle time. Unlike the carousel view it hands
// no tap delegate to the pictures, keeps the marker's own colours for the bar, centres the marker at x 160,
// and counts its automatic advances once for all cells (apart from the carousel views' count).
#include <memory>
#include <string>

#include "common/ImageScrollView.h"
#include "common/PageControlView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableViewCell.h"

class ImageScrollCell : public ui::TableViewCell, public ui::ScrollViewDelegate {
public:
    static constexpr double kPageJumpDelaySeconds = 0.3;
    static constexpr double kShortestCycleSeconds = 1.0;
    static constexpr double kShortCycleReplacementSeconds = 1.5;
    static constexpr double kMarkerCentreX = 160;

    explicit ImageScrollCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = {});
    const char* className() const override { return "ImageScrollCell"; }
    static void registerClass();

    void setImageArray(const fnd::Array& entries);
    // One automatic advance, and the next one a cycle later.
    void pageAutoScroll();
    void pageControlAction(const std::shared_ptr<ui::View>& mark);
    void setPageControlAtPage(int page);
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // The page of the last automatic advance, shared by every cell.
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
