/*
 * Fits the shared carousel into a table row. The base init runs before the strip is installed over
 * the content view's bounds, and the registered method forwards its first argument, as a view, to
 * the carousel's page control action.
 */
#include "common/ImageScrollCell.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/Shared.h"

namespace {
// A type of its own gives the cells their own shared instance.
struct CellPageCounter {
    int page = 0;
};
}  // namespace

ImageScrollCell::ImageScrollCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : PagedCarousel(style, std::move(reuseIdentifier)) {}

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
    installStrip(contentView()->bounds());
}
