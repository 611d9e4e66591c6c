/*
 * Lays full-screen pictures side by side in a paging scroll view and hands control back through a
 * stored callback. The last picture alone carries a tap recognizer, which names its action by the
 * string "tapAction"; registerClass ties that string to the method, so the two spellings must stay
 * the same.
 */
#include "app/GuideViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

namespace {

// A guide page reads as its picture's name in the text screen, which is all a person can see of it.
class GuidePage : public ui::ImageView {
public:
    explicit GuidePage(std::string name) : name_(std::move(name)) {
        // A missing picture leaves the page blank; texts still gives its name.
        if (auto path = fnd::Bundle::pathForResource(name_, "")) setImage(ui::Image::withContentsOfFile(*path));
    }
    const char* className() const override { return "GuidePage"; }
    std::vector<std::string> texts() const override { return {name_}; }

private:
    std::string name_;
};

}  // namespace

GuideViewController::GuideViewController(int pages, std::function<void()> end)
    : pages_(pages), guideEnd_(std::move(end)) {}

void GuideViewController::registerClass() {
    fnd::Registry::define<GuideViewController>("GuideViewController")
        .method("tapAction", [](GuideViewController& self, const fnd::Arguments&) { self.tapAction(); });
}

void GuideViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const ui::Rect bounds = view()->bounds();
    scrollView_ = ui::makeView<ui::ScrollView>(bounds);
    scrollView_->pagingEnabled = true;
    scrollView_->bounces = false;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = true;
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_->setScrollDelegate(weakSelf<GuideViewController>());
    const double width = bounds.size.width, height = bounds.size.height;
    // Page i starts at i * width: with three pages on a 320-point view they sit at 0, 320 and 640,
    // and the content is 960 wide.
    for (int i = 0; i < pages_; ++i) {
        auto page = ui::makeView<GuidePage>(ui::Rect(i * width, 0, width, height), fnd::format("guide%d.jpg", i));
        page->setContentMode(ui::ContentMode::ScaleToFill);
        if (i == pages_ - 1) {
            page->setUserInteractionEnabled(true);
            page->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "tapAction"));
        }
        scrollView_->addSubview(page);
    }
    scrollView_->setContentSize(ui::Size{pages_ * width, height});
    view()->addSubview(scrollView_);
}

void GuideViewController::tapAction() {
    // The callback is taken out and cleared before it runs, so a second tap finds nothing, even
    // one arriving during the call. The local copy stays valid if the callback drops this
    // controller.
    auto end = std::move(guideEnd_);
    guideEnd_ = nullptr;
    if (end) end();
}
