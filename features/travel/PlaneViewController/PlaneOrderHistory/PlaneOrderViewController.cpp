/*
 * Runs the range form: a grouped table with two day rows and a search row, and one date sheet that
 * serves both days. A tap on a day row stores the row number in the sheet's tag, and the picker
 * callbacks read that tag to decide which day limits the choice and which one receives it. The
 * days are kept as "yyyy-MM-dd" text, so the rows, the range check and the arguments of the list
 * screen all use the same strings.
 */
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderViewController.h"

#include "app/BaseListViewController.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Pattern and locale match plane::dayOf, which parses these texts back for the picker's limits, so
// the two must change together. 5 March 2024 becomes "2024-03-05", exactly the 10 characters
// plane::rangeRefusal asks for.
std::string dayText(fnd::Date date) { return fnd::DateFormatter("yyyy-MM-dd", {}, "zh_Hans_CN").format(date); }

}  // namespace

void PlaneOrderViewController::registerClass() { fnd::Registry::define<PlaneOrderViewController>("PlaneOrderViewController"); }

void PlaneOrderViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("订单查询");
    initBackTitle("back");
    // Set before the table loads, because the day rows read both texts. A single clock reading
    // fills both, so they can't fall on two sides of midnight.
    startDate = endDate = dayText(fnd::Clock::date());
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Weak pointers, since this controller owns the table and a strong reference back would keep
    // both alive.
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<PlaneOrderViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<PlaneOrderViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

void PlaneOrderViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // The chosen days and the sheet stay; datePickerView checks the table before it reloads it.
    tableView.reset();
}

std::shared_ptr<ui::TableViewCell> PlaneOrderViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    if (path.section == 0) {
        // Date and search cells need separate reuse names: the red background and centred white
        // text set below are not undone here, so a shared name could carry them onto a day row.
        static const std::string kDateCell = "PlaneOrderDateCell";
        auto cell = table.dequeueReusableCell(kDateCell);
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kDateCell);
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
        cell->textLabel()->setText(path.row == 0 ? "起始日期" : "结束日期");
        cell->detailTextLabel()->setText(path.row == 0 ? startDate : endDate);
        return cell;
    }
    static const std::string kSearchCell = "PlaneOrderSearchCell";
    auto cell = table.dequeueReusableCell(kSearchCell);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSearchCell);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->contentView()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    cell->textLabel()->setText("查 询");
    cell->textLabel()->setTextColor(ui::Color::white());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    return cell;
}

void PlaneOrderViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.section == 0) {
        showPickerView(path.row);
    } else {
        search();
    }
}

// The sheet goes into the navigation controller's view when there is one, so it can cover the
// navigation bar too. It is made once and reused for both rows.
void PlaneOrderViewController::showPickerView(int row) {
    auto navigation = navigationController();
    const std::shared_ptr<ui::View> host = navigation ? navigation->view() : view();
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(host->bounds());
        pickerShadowView->setDelegate(weakSelf<PlaneOrderViewController>());
        host->addSubview(pickerShadowView);
    }
    // Must precede showing the sheet: the limits and the target of the choice depend on it, and a
    // stale tag would apply the other row's.
    pickerShadowView->setTag(row);
    pickerShadowView->setPickerType(1);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

void PlaneOrderViewController::datePickerView(DatePickerView&, fnd::Date selectedDate) {
    if (!pickerShadowView) return;
    pickerShadowView->showContentView(false);
    (pickerShadowView->tag() == 0 ? startDate : endDate) = dayText(selectedDate);
    if (tableView) tableView->reloadData();
}

// The last day can't precede the first: with startDate "2024-03-05" and tag 1 the earliest choice
// is 5 March. The first day (tag 0) has no lower limit.
std::optional<fnd::Date> PlaneOrderViewController::datePickerViewMinDate(DatePickerView&) {
    if (!pickerShadowView || pickerShadowView->tag() == 0) return std::nullopt;
    return plane::dayOf(startDate);
}

// The mirror case: the first day can't pass endDate, while the last day has no upper limit. These
// two limits are what keeps the range in order, since the check in search looks at text lengths
// alone.
std::optional<fnd::Date> PlaneOrderViewController::datePickerViewMaxDate(DatePickerView&) {
    if (!pickerShadowView || pickerShadowView->tag() != 0) return std::nullopt;
    return plane::dayOf(endDate);
}

void PlaneOrderViewController::datePickerViewHide(ui::View&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

void PlaneOrderViewController::search() {
    if (const auto refusal = plane::rangeRefusal(startDate, endDate)) {
        showLongErrorMsg(*refusal);
        return;
    }
    // The screen is made by its registered name and cast to the list base, which holds argDic; if
    // the cast fails, the tap does nothing.
    auto list = std::dynamic_pointer_cast<BaseListViewController>(ui::LayoutRegistry::createScreen("PlaneOrderListViewController"));
    if (!list) return;
    // Filled before the push, so the range is in place when the list appears.
    list->argDic = fnd::Dictionary{{"startDate", startDate}, {"endDate", endDate}};
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}
