/*
 * Lists purchases that are already in dataList and opens the cards of the one tapped. The screen
 * sends no request itself: whoever opens it fills dataList, either before the view loads or with a
 * reload of the table afterwards. A tapped record is passed on whole as the key of the detail
 * screen, which reads the track number, date and time from it.
 */
#include "features/life/ShoppingCard/ShoppingCardRecordListViewController.h"

#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

void ShoppingCardRecordListViewController::registerClass() {
    // No methods are registered by name, since the taps arrive through the table's delegate call.
    fnd::Registry::define<ShoppingCardRecordListViewController>("ShoppingCardRecordListViewController");
}

void ShoppingCardRecordListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(
        std::weak_ptr<ui::TableViewDataSource>(sharedSelf<ShoppingCardRecordListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<ShoppingCardRecordListViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

int ShoppingCardRecordListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(dataList.size());
}

std::shared_ptr<ui::TableViewCell> ShoppingCardRecordListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                             ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    const fnd::Value& record = dataList.at(size_t(path.row));
    // In these records "cardno" is shown as the quantity bought, whereas the detail screen reads a
    // card's number from the key of the same name.
    cell->textLabel()->setText(record["cardname"].stringValue() + "  数量:" + record["cardno"].stringValue());
    cell->detailTextLabel()->setText("流水号:" + record["bizTrackNo"].stringValue());
    return cell;
}

void ShoppingCardRecordListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // A row beyond the list opens nothing.
    if (size_t(path.row) < dataList.size()) {
        auto detail = fnd::make<ShoppingCardRecordDetailViewController>();
        // The detail screen requests its cards as it loads, so the record is set before the push.
        detail->setProduct(dataList.at(size_t(path.row)));
        if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    }
    // Runs whether or not a screen was opened, so the row does not stay highlighted.
    table.deselectRow(path, true);
}
