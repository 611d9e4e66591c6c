/*
 * Shows the reader models of a bundled list in a grouped table and runs a detection for the row
 * the user taps. viewDidLoad fills listArray and the table callbacks read it; a tap goes to the
 * shared QmPOSManager, whose answer comes back over the main queue to detectionEnded. devieType
 * carries the result, and the cells draw their checkmark from it. The layout must have set
 * tableView before viewDidLoad runs.
 */
#include "reader/manager/SelectPOSViewController.h"

#include "common/NavigationCategories.h"
#include "common/PlistReader.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/TableLayout.h"

namespace {

constexpr const char* kCellId = "cell_id";

}  // namespace

void SelectPOSViewController::registerClass() {
    fnd::Registry::define<SelectPOSViewController>("SelectPOSViewController")
        .method("leftAction", [](SelectPOSViewController& self, const fnd::Arguments&) { self.leftAction(); });
    ui::LayoutRegistry::add("SelectPOSViewController", [](fnd::Object& owner) {
        return reader_layout::fullScreenTable(ui::TableViewStyle::Grouped, [&owner](std::shared_ptr<ui::TableView> table) {
            if (auto* screen = dynamic_cast<SelectPOSViewController*>(&owner)) screen->tableView = std::move(table);
        });
    });
}

void SelectPOSViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("请选择设备类型");
    setLeftItem(*navigationItem(), barButtonItem("back", "", sharedSelf(), "leftAction"));
    tableView->setDataSource(weakSelf<SelectPOSViewController>());
    tableView->setDelegate(weakSelf<SelectPOSViewController>());
    auto list = PlistReader::getDictionary("DeviceType", "POSLIST");
    // If the entry is no list, listArray stays empty and the table shows no sections.
    if (const auto* sections = list.array()) listArray = *sections;
    tableView->reloadData();
}

void SelectPOSViewController::leftAction() {
    if (navigationController()) {
        navigationController()->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}

const fnd::Value& SelectPOSViewController::rowAt(ui::IndexPath path) const {
    return listArray.at(static_cast<size_t>(path.section))[path.row];
}

int SelectPOSViewController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(listArray.size()); }

int SelectPOSViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    const auto* rows = listArray.at(static_cast<size_t>(section)).array();
    return rows ? static_cast<int>(rows->size()) : 0;
}

std::optional<std::string> SelectPOSViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    // The titles go by position alone, so the bundled list has to keep its Bluetooth section
    // first.
    return section == 0 ? "蓝牙设备" : "音频设备";
}

std::shared_ptr<ui::TableViewCell> SelectPOSViewController::tableViewCellForRow(ui::TableView& table,
                                                                               ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = ui::makeView<ui::TableViewCell>(ui::Rect(), ui::TableViewCellStyle::Value1, kCellId);
    const auto& row = rowAt(path);
    // A reused cell still holds another row's content, so text, picture, spinner and checkmark are
    // each set again, even when the row has none.
    const auto* name = row["deviceName"].text();
    cell->textLabel()->setText(name ? *name : std::string());
    const auto* image = row["deviceImage"].text();
    cell->imageView()->setImage(image ? ui::Image::named(*image) : nullptr);
    cell->setAccessoryView(nullptr);
    cell->accessoryType = tagOf(row) == devieType ? ui::TableViewCellAccessoryType::Checkmark
                                                  : ui::TableViewCellAccessoryType::None;
    return cell;
}

void SelectPOSViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    devieType = kPOSTypeNone;
    // Reloading removes the old checkmark. It has to come before the spinner is set, because
    // building a cell clears its accessory view.
    table.reloadData();
    if (auto cell = table.cellForRow(path)) {
        auto spinner = fnd::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
    }
    // Held weakly, so an answer that comes after the chooser is gone is dropped.
    std::weak_ptr<SelectPOSViewController> self = weakSelf<SelectPOSViewController>();
    QmPOSManager::sharedQmPOSManager()->startDetect(tagOf(rowAt(path)), [self, path](POSType type) {
        // The answer may come on a reader library's thread.
        fnd::DispatchQueue::main().async([self, path, type] {
            if (auto chooser = self.lock()) chooser->detectionEnded(path, type);
        });
    });
    table.deselectRow(path, true);
}

void SelectPOSViewController::detectionEnded(ui::IndexPath path, POSType type) {
    if (type != kPOSTypeNone) {
        devieType = type;
        tableView->reloadData();
        // The detected type may differ from the tapped row's tag, and the reload then marks
        // another row or none. The tapped row is therefore marked directly.
        if (auto cell = tableView->cellForRow(path)) {
            cell->setAccessoryView(nullptr);
            cell->accessoryType = ui::TableViewCellAccessoryType::Checkmark;
        }
        leftAction();
        return;
    }
    // On failure the chooser stays open without a checkmark; only the spinner goes, and the user
    // can tap again.
    if (auto cell = tableView->cellForRow(path)) cell->setAccessoryView(nullptr);
    POSAudioManager::showAlertMSG("设备连接失败，请选择您所使用的设备类型后重试");
}
