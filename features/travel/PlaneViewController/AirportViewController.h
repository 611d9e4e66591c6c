#pragma once
// The airport picker: the bundle's airport table in one list ordered by the Latin name, a search bar that
// narrows it to the airports whose Latin name, code or name begins with the text, and a tap that hands the
// airport to the form and closes the picker.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class AirportViewController;

class AirportViewControllerDelegate {
public:
    virtual ~AirportViewControllerDelegate() = default;
    virtual void airportViewControllerSelectAirport(AirportViewController& picker, const std::string& airportName,
                                                    const std::string& airportCode, bool isStartPlace) = 0;
};

class AirportViewController : public VarnelViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::SearchBarDelegate {
public:
    static constexpr const char* kSearchPlaceholder = "输入机场名称、拼音或三字码";

    const char* className() const override { return "AirportViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // The shown rows for a search text.
    void updateList(const std::string& text);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    bool searchBarShouldChangeText(ui::SearchBar&, fnd::text::Range, const std::string& replacement) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    std::weak_ptr<AirportViewControllerDelegate> delegate;
    bool isStartPlace = true;
    fnd::Array allAirports;
    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::SearchBar> searchBar;
};
