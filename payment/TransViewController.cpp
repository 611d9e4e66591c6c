/*
 * Builds a menu from a bundled list and opens the screen that the tapped entry names. viewDidLoad
 * reads the entries into listArray once, then creates the table over them; the row count, the
 * cells and the taps are all answered from that array. Screens are made from their class name at
 * run time, so this code needs no header of the screens it opens.
 */
#include "payment/TransViewController.h"

#include "common/PlistReader.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

void TransViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<TransViewController>("TransViewController");
}

void TransViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("转账");
    initBackTitle("back");
    const fnd::Value entries = PlistReader::getDictionary("AppList", "TransType");
    listArray.clear();
    // Anything but an array under the key leaves the list empty, and the table then has no rows.
    if (const fnd::Array* array = entries.array()) {
        for (const fnd::Value& entry : *array) {
            // Entries that are not dictionaries are dropped here, so the cell and tap methods can
            // look up "title" and "class" without checking the kind again. Row numbers count the
            // kept entries, not those of the bundled list.
            if (entry.isDictionary()) listArray.push_back(entry);
        }
    }
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    // The controller owns the table, so the table is given weak references back; strong ones would
    // keep both alive in a cycle.
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TransViewController>()));
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TransViewController>()));
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setExtraCellLineHidden(*tableView);
    view()->addSubview(tableView);
    tableView->reloadData();
}

void TransViewController::setExtraCellLineHidden(ui::TableView& table) {
    auto footer = fnd::make<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    table.setTableFooterView(footer);
}

int TransViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(listArray.size()); }

std::shared_ptr<ui::TableViewCell> TransViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    const fnd::Value& entry = listArray.at(size_t(path.row));
    cell->textLabel()->setText(entry["title"].isText() ? *entry["title"].text() : std::string());
    return cell;
}

void TransViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // A copy, not a reference: it stays valid even if listArray changes while the new screen is
    // being set up.
    const fnd::Value entry = listArray.at(size_t(path.row));
    const std::string className = entry["class"].isText() ? *entry["class"].text() : std::string();
    auto screen = className.empty() ? nullptr : ui::LayoutRegistry::createScreen(className);
    if (!screen) {
        showErrorMsg("即将推出");
    } else {
        // The entry is handed over before the push, and only to a screen that registered the
        // method, so screens that need no entry can be listed too.
        if (fnd::Registry::responds(*screen, "setMenuItem:")) fnd::Registry::call(*screen, "setMenuItem:", {entry});
        screen->hidesBottomBarWhenPushed = true;
        if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
    }
    // Runs on both paths, so the row does not stay highlighted after the message or on the way
    // back.
    table.deselectRow(path, true);
}
