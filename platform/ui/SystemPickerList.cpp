/*
 * Shows a list of texts and reports the outcome through two callbacks. init wires the cancel
 * button, viewDidLoad makes the table with this object as its data source and delegate, and a
 * selected row goes out as its index in rows_.
 */
#include "platform/ui/SystemPickerList.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

SystemPickerList::SystemPickerList(std::string title, std::vector<std::string> rows,
                                   std::function<void(size_t)> chosen, std::function<void()> cancelled)
    : rows_(std::move(rows)), chosen_(std::move(chosen)), cancelled_(std::move(cancelled)) {
    setTitle(std::move(title));
}

void SystemPickerList::init() {
    ViewController::init();
    // Done here and not in the constructor, where no shared pointer to this object exists yet. The
    // action name must match the handler's below.
    navigationItem()->setRightBarButtonItem(
        fnd::make<BarButtonItem>(BarButtonSystemItem::Cancel, sharedSelf<fnd::Object>(), "cancel"));
    setActionHandler("cancel", [this](const std::shared_ptr<fnd::Object>&) {
        if (cancelled_) cancelled_();
    });
}

void SystemPickerList::viewDidLoad() {
    auto table = makeView<TableView>(view()->bounds(), TableViewStyle::Plain);
    table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(sharedSelf<fnd::Object>()));
    table->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(sharedSelf<fnd::Object>()));
    view()->addSubview(table);
    table->reloadData();
}

std::shared_ptr<TableViewCell> SystemPickerList::tableViewCellForRow(TableView& table, IndexPath path) {
    auto cell = table.dequeueReusableCell("choice");
    if (!cell) cell = fnd::make<TableViewCell>(TableViewCellStyle::Default, "choice");
    // Set on each call, since a reused cell still shows the text of its earlier row.
    cell->textLabel()->setText(rows_[size_t(path.row)]);
    return cell;
}

void SystemPickerList::tableViewDidSelectRow(TableView&, IndexPath path) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (chosen_ && path.row >= 0 && size_t(path.row) < rows_.size()) chosen_(size_t(path.row));
}

}  // namespace ui
