/*
 * Lets the user pick an airport from a searchable list and reports the choice to a delegate.
 * allAirports keeps the full set and listArray the matches on show; search bar events lead to
 * updateList, which rebuilds the second from the first. Table rows index into listArray, so the
 * table is reloaded whenever that list is replaced.
 */
#include "features/travel/PlaneViewController/AirportViewController.h"

#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

void AirportViewController::registerClass() { fnd::Registry::define<AirportViewController>("AirportViewController"); }

void AirportViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("机场列表");
    initBackTitle("back");
    const ui::Size size = view()->bounds().size;
    searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
    searchBar->setPlaceholder(kSearchPlaceholder);
    searchBar->setShowsCancelButton(true);
    searchBar->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<AirportViewController>()));
    view()->addSubview(searchBar);
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 44, size.width, size.height - 44), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<AirportViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<AirportViewController>()));
    view()->addSubview(tableView);
    // The airports must be loaded before the first updateList, which filters them, and the table
    // must exist by then to be reloaded.
    allAirports = plane::loadAirports();
    updateList("");
}

void AirportViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // Only the views are dropped; the airport lists stay, and updateList checks for a missing
    // table.
    tableView.reset();
    searchBar.reset();
}

void AirportViewController::updateList(const std::string& text) {
    // The search starts from the full list each time, not from the last matches, so deleting a
    // letter can bring airports back.
    listArray = plane::searchAirports(allAirports, text);
    if (tableView) tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> AirportViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    static const std::string kCellId = "AirportCell";
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    cell->textLabel()->setText(plane::textOf(listArray.at(size_t(path.row)), "APNAME"));
    return cell;
}

void AirportViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.row < 0 || path.row >= int(listArray.size())) return;
    auto receiver = delegate.lock();
    // With the delegate gone there is nobody to tell, and the screen stays open.
    if (!receiver) return;
    const fnd::Value airport = listArray[size_t(path.row)];
    // The delegate hears the choice before the screen is popped; isStartPlace is passed along so
    // that it can tell which end of the trip was chosen.
    receiver->airportViewControllerSelectAirport(*this, plane::textOf(airport, "APNAME"),
                                                 plane::textOf(airport, "APCODE"), isStartPlace);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool AirportViewController::searchBarShouldChangeText(ui::SearchBar&, fnd::text::Range, const std::string& replacement) {
    // Refuses a change that is exactly one space. Deletions and longer pasted text that contains
    // spaces still pass.
    return replacement != " ";
}

void AirportViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { updateList(text); }

void AirportViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    updateList(bar.text());
}

// Gives up the keyboard without calling updateList, so the current matches stay on show.
void AirportViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }
