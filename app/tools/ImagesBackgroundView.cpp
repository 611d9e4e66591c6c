/*
 * Rebuilds the pages on each setImageArray() call and keeps page_ in step with the scroll view
 * from two sides: advance() moves page_ and scrolls to it, while a finished swipe reads it back
 * from the offset. init() makes the scroll view, so it must run before any pictures are set. Taps
 * arrive through the registered name "tapPage:".
 */
#include "app/tools/ImagesBackgroundView.h"

#include "app/tools/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

ImagesBackgroundView::ImagesBackgroundView(double cycleTime, bool autoScroll, int pageControlType)
    : cycleTime_(cycleTime), autoScroll_(autoScroll), pageControlType_(pageControlType) {}

ImagesBackgroundView::~ImagesBackgroundView() {
    if (timer_) timer_->invalidate();
}

void ImagesBackgroundView::registerClass() {
    fnd::Registry::define<ImagesBackgroundView>("ImagesBackgroundView")
        .method("tapPage:", [](ImagesBackgroundView& self, const fnd::Arguments& args) {
            auto recognizer = args.at(0).handleAs<ui::GestureRecognizer>();
            // The tag is the page's index from layoutPages(). A negative one becomes 0 before the
            // cast, which would otherwise wrap it to a huge index.
            if (recognizer && recognizer->view()) self.pageTapped(size_t(std::max(0, recognizer->view()->tag())));
        });
}

void ImagesBackgroundView::init() {
    ui::View::init();
    scrollView_ = ui::makeView<ui::ScrollView>(bounds());
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_->setScrollDelegate(weakSelf<ImagesBackgroundView>());
    addSubview(scrollView_);
}

void ImagesBackgroundView::setImageArray(const fnd::Array& adverts, std::weak_ptr<ImageTouchViewDelegate> delegate) {
    adverts_ = adverts;
    delegate_ = std::move(delegate);
    page_ = 0;
    layoutPages();
    restartTimer();
}

void ImagesBackgroundView::layoutPages() {
    // Loops over a copy, because removing a page changes the scroll view's own list.
    const auto pages = scrollView_->subviews();
    for (const auto& page : pages) page->removeFromSuperview();
    scrollView_->setFrame(bounds());
    const double width = bounds().size.width, height = bounds().size.height;
    for (size_t i = 0; i < adverts_.size(); ++i) {
        auto page = ui::makeView<ui::ImageView>(ui::Rect(double(i) * width, 0, width, height));
        page->setTag(int(i));
        page->setUserInteractionEnabled(true);
        page->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "tapPage:"));
        const std::string url = adverts_[i]["IMAGE_URL"].stringValue();
        if (!url.empty()) setImageWithURLString(page, url);
        scrollView_->addSubview(page);
    }
    scrollView_->setContentSize(ui::Size(double(adverts_.size()) * width, height));
    scrollView_->setContentOffset(ui::Point(0, 0));
}

void ImagesBackgroundView::restartTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // One picture (or none) stays put.
    if (!autoScroll_ || adverts_.size() < 2 || cycleTime_ <= 0) return;
    // Weak, because the view owns the timer: a strong capture would form a cycle, and the
    // destructor that stops the timer would not run.
    std::weak_ptr<ImagesBackgroundView> weak = weakSelf<ImagesBackgroundView>();
    timer_ = fnd::Timer::schedule(fnd::fromSeconds(cycleTime_), true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) self->advance();
    });
}

void ImagesBackgroundView::advance() {
    if (adverts_.empty()) return;  // nothing to advance through
    // Wraps from the last page to the first: with three pictures, page 2 is followed by (2 + 1) %
    // 3 = 0.
    page_ = (page_ + 1) % adverts_.size();
    scrollView_->setContentOffset(ui::Point(double(page_) * bounds().size.width, 0), true);
}

void ImagesBackgroundView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double width = bounds().size.width;
    if (width <= 0 || adverts_.empty()) return;
    // Adding half a page before truncating picks the nearest page: offset 500 at width 320 gives
    // 1.56 + 0.5 = 2.06, so page 2. The clamps hold an offset beyond either end to the first or
    // last page.
    page_ = std::min(adverts_.size() - 1, size_t(std::max(0.0, scrollView.contentOffset().x / width + 0.5)));
    // A swipe restarts the count, so the next advance comes a whole cycle later.
    restartTimer();
}

void ImagesBackgroundView::pageTapped(size_t index) {
    if (auto delegate = delegate_.lock()) delegate->imageTouchView(index);
}
