/*
 * Loads the city list once when the view loads and keeps it in two arrays: allCities holds what
 * the server sent, and listArray holds what the table shows. Every change to the shown list after
 * loading starts goes through rebuild(), which filters the full array again and reloads the table.
 * A tapped row hands its whole city record, rules included, to the delegate, and this screen does
 * not close itself.
 */
#include "features/life/TrafficFinesViewController/TrafficCityListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/TrafficFinesViewController/TrafficRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kCellId = "TrafficCityCell";

// Built on first use and then shared. Where the other traffic checks give a path to the server's
// error text, this one gives an empty path and a fixed message.
const road::ReplyCheck& citiesCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(TrafficCityListViewController::kCities)
                                             .status({"resultBean", "RESULT"}, "0000", {})
                                             .statusMessage("获取数据失败！");
    return check;
}

}  // namespace

void TrafficCityListViewController::registerClass() {
    fnd::Registry::define<TrafficCityListViewController>("TrafficCityListViewController");
}

void TrafficCityListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("城市列表");
    const ui::Size size = view()->bounds().size;
    searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
    searchBar->setPlaceholder(kSearchPrompt);
    // The bar and the table get weak pointers to this screen. The screen owns both views, so
    // strong ones would form a cycle and keep it alive.
    searchBar->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<TrafficCityListViewController>()));
    view()->addSubview(searchBar);
    // Starts at 44, right under the search bar of that height, and takes the rest of the view.
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 44, size.width, size.height - 44), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrafficCityListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrafficCityListViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();

    allCities.clear();
    listArray.clear();
    road::send(*this, road::Request(kCities, {{"obj_loading", "请稍等..."}}).check(citiesCheck()),
               [this](const fnd::Value& reply) {
                   if (!tableView) return;
                   // A reply without a "ruleList" array leaves the list empty, and entries that
                   // are not dictionaries are dropped, so later key lookups work on dictionaries
                   // alone.
                   const fnd::Array* cities = reply["resultBean"]["ruleList"].array();
                   allCities.clear();
                   if (cities) {
                       for (const fnd::Value& city : *cities) {
                           if (city.isDictionary()) allCities.push_back(city);
                       }
                   }
                   rebuild("");
               });
}

void TrafficCityListViewController::rebuild(const std::string& search) {
    // Filters allCities and not the list shown now, so deleting a character brings back cities
    // that the longer text had hidden.
    listArray = traffic::searchCities(allCities, search);
    if (tableView) tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> TrafficCityListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                     ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel()->setText(listArray.at(size_t(path.row))["cityName"].stringValue());
    return cell;
}

void TrafficCityListViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (size_t(path.row) >= listArray.size()) return;
    // Taken as a copy, so the record stays valid while the delegate closes this screen or the list
    // changes.
    const fnd::Value city = listArray[size_t(path.row)];
    // If the form is already gone, the weak pointer yields nothing and the tap has no effect.
    if (auto d = delegate.lock()) d->didSelectTrafficCity(city);
}

bool TrafficCityListViewController::searchBarShouldChangeText(ui::SearchBar&, fnd::text::Range,
                                                              const std::string& replacement) {
    // A replacement of exactly one space is refused; a deletion arrives as an empty replacement
    // and passes.
    return replacement != " ";
}

void TrafficCityListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { rebuild(text); }

void TrafficCityListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.searchField()->resignFirstResponder();
    rebuild(bar.text());
}

void TrafficCityListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    // Cancel puts the keyboard away and leaves the filtered list as it is.
    bar.searchField()->resignFirstResponder();
}
