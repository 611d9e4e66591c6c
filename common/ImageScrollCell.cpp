#include "common/ImageScrollCell.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"

namespace {
constexpr const char* kAutoScroll = "pageAutoScroll";
constexpr const char* kJump = "setPageControlAtPage:";

struct CellPageCounter {
    int page = 0;
};
}  // namespace

ImageScrollCell::ImageScrollCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

int& ImageScrollCell::sharedPageCounter() { return fnd::Shared<CellPageCounter>::instance()->page; }

void ImageScrollCell::registerClass() {
    fnd::Registry::define<ImageScrollCell>("ImageScrollCell")
        .method("pageControlAction:", [](ImageScrollCell& self, const fnd::Arguments& args) {
            self.pageControlAction(args.at(0).handleAs<ui::View>());
        });
}

void ImageScrollCell::init() {
    ui::TableViewCell::init();
    // The strip takes the content view's bounds and sits on the cell itself.
    imageScrollView_ = ui::makeView<ImageScrollView>(contentView()->bounds());
    imageScrollView_->setScrollDelegate(weakSelf<ImageScrollCell>());
    setAutoresizesSubviews(true);
    imageScrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imageScrollView_);
}

void ImageScrollCell::setImageArray(const fnd::Array& entries) {
    arrayCount_ = int(entries.size());
    if (entries.empty()) return;
    if (pageControlView_) pageControlView_->removeFromSuperview();
    const double n = double(entries.size());
    pageControlView_ = pageControlViewType == 0 ? ui::makeView<PageControlView>(ui::Rect(0, 0, 20 * n - 10, 20))
                                                : ui::makeView<PageControlView>(ui::Rect(0, 0, frame().size.width, 10));
    pageControlView_->setHidden(hidePageControl || entries.size() == 1);
    pageControlView_->initAllElements(arrayCount_, pageControlViewType, sharedSelf(), "pageControlAction:");
    const ui::Rect strip = imageScrollView_->frame();
    pageControlView_->setCenter(
        ui::Point{kMarkerCentreX, strip.origin.y + strip.size.height - pageControlView_->frame().size.height / 2});
    pageControlView_->setAutoresizingMask(ui::FlexibleTopMargin);
    addSubview(pageControlView_);

    imageScrollView_->setImageUrls(entries);
    fnd::cancelPreviousPerformRequests(this, kAutoScroll);
    if (autoScroll && entries.size() >= 2) {
        if (cycleTime < kShortestCycleSeconds) cycleTime = kShortCycleReplacementSeconds;
        pageAutoScroll();
    }
}

void ImageScrollCell::pageAutoScroll() {
    // A list emptied since the last tick has nothing to advance through: the advance stops.
    if (arrayCount_ <= 0) return;
    int& counter = sharedPageCounter();
    counter = (counter + 1) % arrayCount_;
    const int page = counter;
    auto self = sharedSelf<ImageScrollCell>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
    fnd::performAfterDelay(self, kAutoScroll, {}, fnd::fromSeconds(cycleTime), [self] { self->pageAutoScroll(); });
}

void ImageScrollCell::pageControlAction(const std::shared_ptr<ui::View>& mark) {
    if (!mark) return;
    const int page = mark->tag();
    auto self = sharedSelf<ImageScrollCell>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
}

void ImageScrollCell::setPageControlAtPage(int page) {
    imageScrollView_->setContentOffset(ui::Point{imageScrollView_->frame().size.width * page, 0}, false);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}

void ImageScrollCell::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double width = imageScrollView_->frame().size.width;
    if (width <= 0) return;
    const int page = int(scrollView.contentOffset().x / width);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}
