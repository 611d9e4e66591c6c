/*
 * Lays the example pictures side by side in a paging scroll view and splits the taps: a single tap
 * on the pager toggles the bars, while each page handles its own double tap. The tap and the bar
 * button reach the screen through the method names that registerClass enters in the registry. When
 * the pager comes to rest, the page it left is reset and the new index is kept for the next
 * comparison.
 */
#include "features/personal/centre/PhotoExampleViewController.h"

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

void PhotoExampleViewController::registerClass() {
    fnd::Registry::define<PhotoExampleViewController>("PhotoExampleViewController")
        .method("hideNavBar:", [](PhotoExampleViewController& s, const fnd::Arguments& a) { s.hideNavBar(a.at(0).boolValue()); })
        .method("singleTap", [](PhotoExampleViewController& s, const fnd::Arguments&) { s.singleTap(); })
        .method("rightAction", [](PhotoExampleViewController& s, const fnd::Arguments&) { s.rightAction(); });
    // The pages built in viewDidLoad name their own tap action as well, so their class is
    // registered along with this one.
    PhoteScrollView::registerClass();
}

std::shared_ptr<ui::Image> PhotoExampleViewController::photo(int index) {
    const std::string name = "Photo" + std::to_string(index + 1);
    const auto path = fnd::Bundle::pathForResource(name, "jpg");
    if (!path) return nullptr;
    auto image = ui::Image::withContentsOfFile(*path);
    // An image without a bitmap is treated like a missing file: the caller gets null.
    if (!image || !image->bitmap()) return nullptr;
    return ui::Image::withBitmap(*image->bitmap(), name + ".jpg");
}

void PhotoExampleViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("照片示例");
    navigationItem()->setHidesBackButton(true, true);
    // Put on the navigation bar once the second picture has been reached.
    rightItem = fnd::make<ZkBarButtonItem>("确定", ui::BarButtonItemStyle::Done, sharedSelf(), "rightAction");

    const ui::Rect frame = ui::Screen::bounds();
    scrollView = fnd::make<ui::ScrollView>(frame);
    scrollView->setBackgroundColor(ui::Color::clear());
    scrollView->setScrollDelegate(weakSelf<PhotoExampleViewController>());
    scrollView->pagingEnabled = true;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->setTag(kPagerTag);
    // With a frame 320 wide the content is 640 wide and exactly one frame high, so there is
    // nothing to scroll to vertically.
    scrollView->setContentSize({frame.size.width * kPages, frame.size.height});
    view()->addSubview(scrollView);

    const ui::Size page = scrollView->bounds().size;
    for (int index = 0; index < kPages; ++index) {
        // The member is overwritten on each pass and ends up on the last page; earlier pages are
        // found again by their tag, which is the page index.
        imgSrollView = fnd::make<PhoteScrollView>(ui::Rect(index * page.width, 0, page.width, page.height));
        imgSrollView->setTag(index);
        imgSrollView->imageView->setImage(photo(index));
        // The picture is named by its file, as a user would point at it.
        imgSrollView->imageView->setAccessibilityLabel("Photo" + std::to_string(index + 1) + ".jpg");
        scrollView->addSubview(imgSrollView);
    }

    auto tap = ui::GestureRecognizer::tap(sharedSelf(), "singleTap");
    tap->setNumberOfTapsRequired(1);
    scrollView->addGestureRecognizer(tap);
}

void PhotoExampleViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    hideNavBar(true);
}

void PhotoExampleViewController::hideNavBar(bool hidden) {
    // singleTap inverts this flag, so every change of the bars has to go through here to keep the
    // two in step.
    fullScreen = hidden;
    ui::Application::shared()->statusBarHidden = hidden;
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(hidden, true);
}

void PhotoExampleViewController::singleTap() { hideNavBar(!fullScreen); }

void PhotoExampleViewController::rightAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void PhotoExampleViewController::scrollViewDidEndDecelerating(ui::ScrollView& pager) {
    const double width = pager.bounds().size.width;
    if (width <= 0) return;
    // The division truncates: at width 320 an offset of 320 gives 1, and 319 still gives 0.
    const int index = static_cast<int>(pager.contentOffset().x / width);
    if (index != pre) {
        // The picture left behind goes back to its whole size.
        auto left = std::dynamic_pointer_cast<ui::ScrollView>(pager.viewWithTag(pre));
        if (left && left->zoomScale() > 1) left->setZoomScale(1, false);
    }
    // Stored only after the lookup above, which needs the index of the page being left.
    pre = index;
    // Nothing takes the button off again, so it stays after a swipe back to the first page.
    if (index == 1) navigationItem()->setRightBarButtonItem(rightItem);
}
