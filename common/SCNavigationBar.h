#pragma once
// A navigation bar that keeps its background images per bar metrics itself, for systems whose bars cannot;
// where bars can, it leaves the work to them.
#include <map>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"

class SCNavigationBar : public ui::NavigationBar {
public:
    using ui::NavigationBar::NavigationBar;
    const char* className() const override { return "SCNavigationBar"; }

    std::map<int, ui::ImagePtr>& backgroundImages() { return backgroundImages_; }
    // Made on first use: the bar's size, below every other subview.
    const std::shared_ptr<ui::ImageView>& backgroundImageView();

    void setBackgroundImage(ui::ImagePtr image, ui::BarMetrics metrics);
    // Shows the image of the metrics in force (a bar 40 points high or less is landscape), or the default one.
    void updateBackgroundImage();
    void layoutSubviews() override;

protected:
    // Whether the kit's bars keep per-metrics backgrounds themselves (they do).
    virtual bool barsKeepMetricsBackgrounds() const { return true; }

private:
    std::map<int, ui::ImagePtr> backgroundImages_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
};
