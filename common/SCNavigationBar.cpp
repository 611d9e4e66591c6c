#include "common/SCNavigationBar.h"

const std::shared_ptr<ui::ImageView>& SCNavigationBar::backgroundImageView() {
    if (!backgroundImageView_) {
        backgroundImageView_ = fnd::make<ui::ImageView>(bounds());
        backgroundImageView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        insertSubview(backgroundImageView_, 0);
    }
    return backgroundImageView_;
}

void SCNavigationBar::setBackgroundImage(ui::ImagePtr image, ui::BarMetrics metrics) {
    if (barsKeepMetricsBackgrounds()) {
        ui::NavigationBar::setBackgroundImage(std::move(image), metrics);
        return;
    }
    backgroundImages_[int(metrics)] = std::move(image);
    updateBackgroundImage();
}

void SCNavigationBar::updateBackgroundImage() {
    const int metrics = bounds().size.height > 40 ? int(ui::BarMetrics::Default) : int(ui::BarMetrics::LandscapePhone);
    ui::ImagePtr image;
    if (auto it = backgroundImages_.find(metrics); it != backgroundImages_.end()) image = it->second;
    if (!image && metrics == int(ui::BarMetrics::LandscapePhone)) {
        if (auto it = backgroundImages_.find(int(ui::BarMetrics::Default)); it != backgroundImages_.end())
            image = it->second;
    }
    if (image) backgroundImageView()->setImage(std::move(image));
}

void SCNavigationBar::layoutSubviews() {
    ui::NavigationBar::layoutSubviews();
    if (!backgroundImageView_) return;
    updateBackgroundImage();
    sendSubviewToBack(backgroundImageView_.get());
}
