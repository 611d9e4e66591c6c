#include "common/ImagesBackgroundView.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kAutoScroll = "pageAutoScroll";
constexpr const char* kJump = "setPageControlAtPage:";
const ui::Rect kDefaultFrame(0, 0, 320, 160);
}  // namespace

ImagesBackgroundView::ImagesBackgroundView() : ui::View(kDefaultFrame) {}

namespace {
struct PageCounter {
    int page = 0;
};
}  // namespace

int& ImagesBackgroundView::sharedPageCounter() { return fnd::Shared<PageCounter>::instance()->page; }

void ImagesBackgroundView::registerClass() {
    fnd::Registry::define<ImagesBackgroundView>("ImagesBackgroundView")
        .method("pageControlAction:", [](ImagesBackgroundView& self, const fnd::Arguments& args) {
            self.pageControlAction(args.at(0).handleAs<ui::View>());
        });
}

void ImagesBackgroundView::setFrame(ui::Rect frame) {
    ui::View::setFrame(frame.size.width < 160 ? kDefaultFrame : frame);
}

void ImagesBackgroundView::init() {
    ui::View::init();
    imageScrollView_ = ui::makeView<ImageScrollView>(bounds());
    imageScrollView_->setScrollDelegate(weakSelf<ImagesBackgroundView>());
    setAutoresizesSubviews(true);
    imageScrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imageScrollView_);
}

void ImagesBackgroundView::setImageArray(const fnd::Array& entries, std::weak_ptr<ImageTouchViewDelegate> delegate) {
    arrayCount_ = int(entries.size());
    if (entries.empty()) return;
    if (pageControlView_) pageControlView_->removeFromSuperview();
    const double n = double(entries.size());
    if (pageControlViewType == 0) {
        pageControlView_ = ui::makeView<PageControlView>(ui::Rect(0, 0, 20 * n - 10, 20));
    } else {
        pageControlView_ = ui::makeView<PageControlView>(ui::Rect(0, 0, frame().size.width, 10));
        pageControlView_->selectColor = ui::Color::rgb(230, 66, 57);
        pageControlView_->unSelectColor = ui::Color::rgb(137, 138, 127);
    }
    pageControlView_->setHidden(hidePageControl || entries.size() == 1);
    pageControlView_->initAllElements(arrayCount_, pageControlViewType, sharedSelf(), "pageControlAction:");
    const ui::Rect strip = imageScrollView_->frame();
    pageControlView_->setCenter(ui::Point{ui::Screen::bounds().size.width / 2,
                                          strip.origin.y + strip.size.height - pageControlView_->frame().size.height / 2});
    pageControlView_->setAutoresizingMask(ui::FlexibleTopMargin);
    addSubview(pageControlView_);

    imageScrollView_->delegate_ = std::move(delegate);
    imageScrollView_->setImageUrls(entries);
    fnd::cancelPreviousPerformRequests(this, kAutoScroll);
    if (autoScroll && entries.size() >= 2) {
        if (cycleTime < kShortestCycleSeconds) cycleTime = kShortCycleReplacementSeconds;
        pageAutoScroll();
    }
}

void ImagesBackgroundView::pageAutoScroll() {
    // A list emptied since the last tick has nothing to advance through: the advance stops.
    if (arrayCount_ <= 0) return;
    int& counter = sharedPageCounter();
    counter = (counter + 1) % arrayCount_;
    const int page = counter;
    auto self = sharedSelf<ImagesBackgroundView>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
    fnd::performAfterDelay(self, kAutoScroll, {}, fnd::fromSeconds(cycleTime), [self] { self->pageAutoScroll(); });
}

void ImagesBackgroundView::pageControlAction(const std::shared_ptr<ui::View>& mark) {
    if (!mark) return;
    const int page = mark->tag();
    auto self = sharedSelf<ImagesBackgroundView>();
    fnd::performAfterDelay(self, kJump, fnd::CallArgument(page), fnd::fromSeconds(kPageJumpDelaySeconds),
                           [self, page] { self->setPageControlAtPage(page); });
}

void ImagesBackgroundView::setPageControlAtPage(int page) {
    imageScrollView_->setContentOffset(ui::Point{imageScrollView_->frame().size.width * page, 0}, false);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}

void ImagesBackgroundView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double width = imageScrollView_->frame().size.width;
    if (width <= 0) return;
    const int page = int(scrollView.contentOffset().x / width);
    if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}
