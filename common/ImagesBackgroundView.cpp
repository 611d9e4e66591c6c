/*
 * Sets up the standalone carousel: the frame rule, the paging strip, the marker's position and
 * colours, and the shared advance count. New entries go through setImageArray, which hands over
 * the delegate before the pages are shown.
 */
#include "common/ImagesBackgroundView.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/Screen.h"

namespace {
const ui::Rect kDefaultFrame(0, 0, 320, 160);
}  // namespace

ImagesBackgroundView::ImagesBackgroundView() : PagedCarousel(kDefaultFrame) {}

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

// Only the width is tested: a frame 159 wide is replaced whole, position included, while one 160
// wide is kept whatever its height.
void ImagesBackgroundView::setFrame(ui::Rect frame) {
    ui::View::setFrame(frame.size.width < 160 ? kDefaultFrame : frame);
}

void ImagesBackgroundView::init() {
    ui::View::init();
    installStrip(bounds());
}

void ImagesBackgroundView::setImageArray(const fnd::Array& entries, std::weak_ptr<ImageTouchViewDelegate> delegate) {
    // The strip copies its delegate into the pages as it builds them, so it must be in place
    // before showImages. An empty list leaves the former delegate.
    if (!entries.empty()) imageScrollView()->delegate_ = std::move(delegate);
    showImages(entries);
}

double ImagesBackgroundView::markerCentreX() const { return ui::Screen::bounds().size.width / 2; }

void ImagesBackgroundView::styleBarMarker(PageControlView& marker) {
    marker.selectColor = ui::Color::rgb(230, 66, 57);
    marker.unSelectColor = ui::Color::rgb(137, 138, 127);
}
