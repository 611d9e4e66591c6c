#pragma once
// "城市列表": the cities whose fines can be queried ("TrafficSeachCity"), with their rules, searched by the
// city's names as the user types; a tapped city goes to the delegate, which closes the list.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class TrafficCityListDelegate {
public:
    virtual ~TrafficCityListDelegate() = default;
    virtual void didSelectTrafficCity(const fnd::Value& city) = 0;
};

class TrafficCityListViewController : public VarnelViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::SearchBarDelegate {
public:
    static constexpr const char* kCities = "TrafficSeachCity";
    static constexpr const char* kSearchPrompt = "请输入城市名称";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "TrafficCityListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // The shown list for the search text, sorted by name.
    void rebuild(const std::string& search);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    bool searchBarShouldChangeText(ui::SearchBar&, fnd::text::Range, const std::string& replacement) override;
    void searchBarTextDidChange(ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    std::weak_ptr<TrafficCityListDelegate> delegate;
    fnd::Array allCities, listArray;
    std::shared_ptr<ui::SearchBar> searchBar;
    std::shared_ptr<ui::TableView> tableView;
};
