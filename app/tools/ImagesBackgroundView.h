#pragma once
// The advert carousel: one page per picture on a paged scroll view, advanced every cycle time while more
// than one picture is shown, and a tap on a page reported with its index. Pictures load from each advert's
// "IMAGE_URL".
#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"

class ImageTouchViewDelegate {
public:
    virtual ~ImageTouchViewDelegate() = default;
    virtual void imageTouchView(size_t clickImageIndex) = 0;
};

class ImagesBackgroundView : public ui::View, public ui::ScrollViewDelegate {
public:
    ImagesBackgroundView(double cycleTime, bool autoScroll, int pageControlType);
    ~ImagesBackgroundView() override;
    const char* className() const override { return "ImagesBackgroundView"; }
    static void registerClass();

    void setImageArray(const fnd::Array& adverts, std::weak_ptr<ImageTouchViewDelegate> delegate);
    size_t arrayCount() const { return adverts_.size(); }
    // The page on screen.
    size_t currentPage() const { return page_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    double cycleTime() const { return cycleTime_; }

    void pageTapped(size_t index);
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

protected:
    void init() override;

private:
    void layoutPages();
    void restartTimer();
    void advance();

    double cycleTime_;
    bool autoScroll_;
    int pageControlType_;
    fnd::Array adverts_;
    size_t page_ = 0;
    std::weak_ptr<ImageTouchViewDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<fnd::Timer> timer_;
};
