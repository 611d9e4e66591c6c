/*
 * Lists the stored routes and hands one back to the opener. Each route is a section of its own
 * with a single row, so the section number serves as the index into list everywhere. A tap records
 * that number in selectedIndex, and confirm uses it to pick the route record, passes it on whole
 * and goes back.
 */
#include "features/travel/train/TrainCityHistoryViewController.h"

#include "common/Utils.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

void TrainCityHistoryViewController::registerClass() {
    fnd::Registry::define<TrainCityHistoryViewController>("TrainCityHistoryViewController")
        .method("confirm", [](TrainCityHistoryViewController& self, const fnd::Arguments&) { self.confirm(); });
}

void TrainCityHistoryViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("历史查询");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("确定", sharedSelf(), "confirm"));
    // The history is read once per view load; routes stored while the screen is open do not appear
    // until it loads again.
    list = train::routeHistory();
    // No route is marked at first, so confirm has nothing to return until the user taps one.
    selectedIndex = -1;
    myTableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    myTableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    myTableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainCityHistoryViewController>()));
    myTableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainCityHistoryViewController>()));
    view()->addSubview(myTableView);
    myTableView->reloadData();
}

void TrainCityHistoryViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    list.clear();
    myTableView.reset();
}

std::shared_ptr<ui::TableViewCell> TrainCityHistoryViewController::tableViewCellForRow(ui::TableView&,
                                                                                       ui::IndexPath path) {
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, std::string());
    const fnd::Value& route = list.at(size_t(path.section));
    // A route from 北京 to 上海 reads "北京 -------- 上海".
    cell->textLabel()->setText(route[train::kOutCityKey].stringValue() + " -------- " +
                               route[train::kArrCityKey].stringValue());
    cell->accessoryType = path.section == selectedIndex ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None;
    return cell;
}

void TrainCityHistoryViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    // An index outside the list is ignored and the previous mark stays.
    if (path.section < 0 || path.section >= int(list.size())) return;
    selectedIndex = path.section;
    table.reloadData();
}

void TrainCityHistoryViewController::confirm() {
    // Covers the initial -1 as well as an empty history; the message is shown and the screen stays
    // open for another try.
    if (selectedIndex < 0 || selectedIndex >= int(list.size())) {
        showErrorMsg("请选择数据!");
        return;
    }
    // The record goes over before the pop, so the opener already has it when it shows again. If
    // the opener no longer exists, the screen just closes.
    if (auto receiver = historyDelegate.lock()) receiver->didSelectedCity(list[size_t(selectedIndex)]);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
