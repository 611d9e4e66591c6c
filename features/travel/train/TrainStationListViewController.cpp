/*
 * Lets the user pick a station from the stored station table and hands its name to
 * searchCityDelegate. The table view has two modes, chosen by isSearching: lettered sections from
 * allNames, or one section with the matches in resultnames. rowsOf makes that choice for the row
 * callbacks, so the flag has to be right before each reload. On loading, the view also asks the
 * server for a newer table, which goes into the store and not straight into the sections on
 * screen.
 */
#include "features/travel/train/TrainStationListViewController.h"

#include "app/StationHouse.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelUserInfo.h"

namespace {

const road::ReplyCheck& stationHouseCheck() {
    // Built on the first call and shared by the later ones.
    static const road::ReplyCheck check = road::ReplyCheck(train::kStationHouseList).ignoreOtherRequests();
    return check;
}

}  // namespace

void TrainStationListViewController::registerClass() {
    fnd::Registry::define<TrainStationListViewController>("TrainStationListViewController");
}

void TrainStationListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("选择城市");
    initBackTitle("back");
    const ui::Size size = view()->bounds().size;
    searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
    searchBar->setPlaceholder(kSearchPlaceholder);
    searchBar->setShowsCancelButton(true);
    view()->addSubview(searchBar);
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 44, size.width, size.height - 44), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainStationListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainStationListViewController>()));
    view()->addSubview(tableView);

    // The sections below are built from what the store holds right after this call. A table that
    // arrives later only changes the store, which handleSearchForTerm reads afresh for each
    // search.
    requestStationHouse();

    cityNameSearchDic = stationhouse::storedTable();
    allNames.clear();
    if (const fnd::Dictionary* table = cityNameSearchDic.dictionary()) {
        // Lower-case letter keys are upper-cased here because rowsOf looks lists up by the
        // upper-case entries of keys; a list under "a" would otherwise never be shown.
        for (const auto& [key, list] : *table) allNames.set(train::sectionTitle(key), list);
    }
    // The positions in keys are the section numbers: the search icon is 0, kHotSection 1, A 2 and
    // Z 27. The icon's section is there to keep the side index aligned with the sections.
    keys = {ui::kTableViewIndexSearch, train::kHotSection};
    for (char letter = 'A'; letter <= 'Z'; ++letter) keys.emplace_back(1, letter);
    tableView->setContentOffset(ui::Point{0, 0}, false);
    searchBar->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<TrainStationListViewController>()));
    tableView->reloadData();
}

void TrainStationListViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
    searchBar.reset();
    cityNameSearchDic = fnd::Value();
    allNames.clear();
    keys.clear();
    resultnames.clear();
    searchText.clear();
}

void TrainStationListViewController::requestStationHouse() {
    const fnd::Value version = fnd::UserDefaults::standard().objectForKey(stationhouse::kVersionKey);
    const fnd::Dictionary fields = train::requestFields(
        {{"application", std::string(train::kStationHouseList)},
         {"mobileNo", train::textOrNothing(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"))},
         {"houseFlag", train::textOrNothing(version)},
         {"obj_loading", std::string(train::kLoadingText)}});
    road::send(*this, road::Request(train::kStationHouseList, fields).check(stationHouseCheck()),
               [this](const fnd::Value& payload) { handleStationHouseList(payload["data"].stringValue()); });
}

void TrainStationListViewController::handleStationHouseList(const std::string& data) {
    // Only a station document replaces the table; anything else keeps the one stored.
    const auto document = stationhouse::readDocument(std::string_view(data));
    if (!document) return;
    // The same version again means the table is already stored, so it is not loaded a second time.
    if ((*document)["summary"]["version"].stringValue() == stationhouse::storedVersion()) return;
    stationhouse::load(std::string_view(data));
}

void TrainStationListViewController::handleSearchForTerm(const std::string& term) {
    resultnames = train::searchStations(stationhouse::storedTable(), term);
    searchText = term;
    if (tableView) tableView->reloadData();
}

// Null means that the section is out of range or that the table has no list for its key, so
// callers test before use. In search mode the section number is ignored, as there is only one.
const fnd::Array* TrainStationListViewController::rowsOf(int section) const {
    if (isSearching) return &resultnames;
    if (section < 0 || section >= int(keys.size())) return nullptr;
    return allNames[keys[size_t(section)]].array();
}

int TrainStationListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isSearching ? 1 : int(keys.size());
}

int TrainStationListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    const fnd::Array* rows = rowsOf(section);
    return rows ? int(rows->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> TrainStationListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    static const std::string kCellId = "StationCell";
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    const fnd::Array* rows = rowsOf(path.section);
    // A row without a record gets an empty text, so a reused cell does not keep the name it showed
    // before.
    cell->textLabel()->setText(rows && path.row < int(rows->size()) ? (*rows)[size_t(path.row)]["STATIONNAME"].stringValue()
                                                                    : std::string());
    return cell;
}

std::optional<std::string> TrainStationListViewController::tableViewTitleForHeaderInSection(ui::TableView&,
                                                                                            int section) {
    // Section 0 is the search icon and gets no heading; the check below also leaves out letters
    // without stations.
    if (isSearching || section <= 0 || section >= int(keys.size())) return std::nullopt;
    const fnd::Array* rows = rowsOf(section);
    if (!rows || rows->empty()) return std::nullopt;
    return keys[size_t(section)];
}

std::vector<std::string> TrainStationListViewController::sectionIndexTitlesForTableView(ui::TableView&) {
    if (isSearching) return {};
    return keys;
}

int TrainStationListViewController::tableViewSectionForSectionIndexTitle(ui::TableView& table,
                                                                          const std::string& title, int index) {
    // The icon stands for the top of the list, so the table is scrolled there directly and -1 is
    // returned in place of a section.
    if (title == ui::kTableViewIndexSearch) {
        table.setContentOffset(ui::Point{0, 0}, false);
        return -1;
    }
    // The index titles are keys itself, so a title's position is its section: touching A gives 2.
    return index;
}

void TrainStationListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    const fnd::Array* rows = rowsOf(path.section);
    if (!rows || path.row < 0 || path.row >= int(rows->size())) return;
    // The name is taken while isSearching still has the value the row was drawn with; once the
    // flag is cleared, the same path would point into the lettered sections.
    const std::string name = (*rows)[size_t(path.row)]["STATIONNAME"].stringValue();
    isSearching = false;
    // The delegate is held weakly: if the screen that asked is gone, the choice is dropped and
    // this screen still closes.
    if (auto receiver = searchCityDelegate.lock()) receiver->searchCityResultReturn(name);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void TrainStationListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // An empty field ends search mode and brings the lettered sections back.
    if (text.empty()) {
        isSearching = false;
        if (tableView) tableView->reloadData();
        return;
    }
    handleSearchForTerm(text);
}

void TrainStationListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // Set before the search, because handleSearchForTerm reloads the table and the row callbacks
    // read this flag to pick resultnames.
    isSearching = true;
    handleSearchForTerm(bar.text());
    bar.resignFirstResponder();
}

void TrainStationListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    // Cleared before the reload, so the table is rebuilt from the lettered sections.
    isSearching = false;
    bar.setText("");
    if (tableView) tableView->reloadData();
    bar.resignFirstResponder();
}
