#pragma once
// The station picker: the stored station table as an indexed list (hot stations, then A to Z) with a search
// bar that finds stations by the start of their code or name. Opening it asks the server for a newer table;
// a replaced table shows in the sections from the next opening and in the search at once.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class SearchCityResutReturnDelegte {
public:
    virtual ~SearchCityResutReturnDelegte() = default;
    virtual void searchCityResultReturn(const std::string& stationName) = 0;
};

class TrainStationListViewController : public VarnelViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate {
public:
    static constexpr const char* kSearchPlaceholder = "输入车站名或拼音首字母";

    const char* className() const override { return "TrainStationListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void requestStationHouse();
    // Replaces the stored table with the reply's document when its version differs.
    void handleStationHouseList(const std::string& data);
    void handleSearchForTerm(const std::string& term);

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView&) override;
    int tableViewSectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    std::weak_ptr<SearchCityResutReturnDelegte> searchCityDelegate;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::SearchBar> searchBar;
    fnd::Value cityNameSearchDic;
    fnd::Dictionary allNames;
    std::vector<std::string> keys;
    fnd::Array resultnames;
    bool isSearching = false;
    std::string searchText;

private:
    const fnd::Array* rowsOf(int section) const;
};
