#include "common/PagedCarousel.h"

#include "platform/foundation/RunLoop.h"

namespace {
constexpr const char* kAutoScroll = "pageAutoScroll";
constexpr const char* kJump = "setPageControlAtPage:";
}  // namespace

template <class Base>
void PagedCarousel<Base>::installStrip(ui::Rect frame) {
    imageScrollView_ = ui::makeView<ImageScrollView>(frame);
    imageScrollView_->setScrollDelegate(this->template weakSelf<PagedCarousel>());
    this->setAutoresizesSubviews(true);
    imageScrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    this->addSubview(imageScrollView_);
}

template <class Base>
void PagedCarousel<Base>::showImages(const fnd::Array& entries) {
    arrayCount_ = int(entries.size());
    if (entries.empty()) return;
    if (pageControlView_) pageControlView_->removeFromSuperview();
    const double n = double(entries.size());
    if (pageControlViewType == 0) {
        pageControlView_ = ui::makeView<PageControlView>(ui::Rect(0, 0, 20 * n - 10, 20));
    } else {
        pageControlView_ = ui::makeView<PageControlView>(ui::Rect(0, 0, this->frame().size.width, 10));
        styleBarMarker(*pageControlView_);
    }
    pageControlView_->setHidden(hidePageControl || entries.size() == 1);
    pageControlView_->initAllElements(arrayCount_, pageControlViewType, this->sharedSelf(), "pageControlAction:");
    const ui::Rect strip = imageScrollView_->frame();
    pageControlView_->setCenter(
        ui::Point{markerCentreX(), strip.origin.y + strip.size.height - pageControlView_->frame().size.height / 2});
    pageControlView_->setAutoresizingMask(ui::FlexibleTopMargin);
    this->addSubview(pageControlView_);

    imageScrollView_->setImageUrls(entries);
    fnd::cancelPreviousPerformRequests(this, kAutoScroll);
    if (autoScroll && entries.size() >= 2) {
        if (cycleTime < kShortestCycleSeconds) cycleTime = kShortCycleReplacementSeconds;
        pageAutoScroll();
    }
}

template <class Base>
void PagedCarousel<Base>::pageAutoScroll() {
    // A list emptied since the last tick has nothing to advance through: the advance stops.
    if (arrayCount_ <= 0) return;
    int& counter = advanceCounter();
    counter = (counter + 1) % arrayCount_;
    const int page = counter;
    auto self = this->template sharedSelf<PagedCarousel>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
    fnd::performAfterDelay(self, kAutoScroll, {}, fnd::fromSeconds(cycleTime), [self] { self->pageAutoScroll(); });
}

template <class Base>
void PagedCarousel<Base>::pageControlAction(const std::shared_ptr<ui::View>& mark) {
    if (!mark) return;
    const int page = mark->tag();
    auto self = this->template sharedSelf<PagedCarousel>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
}

template <class Base>
void PagedCarousel<Base>::setPageControlAtPage(int page) {
    imageScrollView_->setContentOffset(ui::Point{imageScrollView_->frame().size.width * page, 0}, false);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}

template <class Base>
void PagedCarousel<Base>::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double width = imageScrollView_->frame().size.width;
    if (width <= 0) return;
    const int page = int(scrollView.contentOffset().x / width);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}

template class PagedCarousel<ui::View>;
template class PagedCarousel<ui::TableViewCell>;
