/*
 * Builds a screen-sized root view with one table that resizes along with it, and passes the table
 * to the outlet before the root is returned to the caller.
 */
#include "reader/manager/TableLayout.h"

#include "platform/foundation/DeviceInfo.h"

namespace reader_layout {

ui::ViewPtr fullScreenTable(ui::TableViewStyle style, const std::function<void(std::shared_ptr<ui::TableView>)>& outlet) {
    auto screen = fnd::DeviceInfo::screenBounds();
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, screen.width, screen.height));
    auto table = ui::makeView<ui::TableView>(root->bounds(), style);
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(table);
    outlet(table);
    return root;
}

}  // namespace reader_layout
