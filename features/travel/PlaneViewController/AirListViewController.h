#pragma once
// The flight list of a search, page by page: each flight is a section whose header shows the flight and
// whose rows, while the flight is open, are its cabins. A tap on a header opens that flight (closing the one
// open before) or closes it; a tap on a cabin opens the order form with the flight, the cabin and the
// offered insurance. The first flight arrives open.
#include <memory>
#include <string>

#include "app/BaseListViewController.h"

class AirListViewController : public BaseListViewController {
public:
    static constexpr double kHeaderHeight = 60, kEmptyHeaderHeight = 20, kCabinHeight = 42;

    const char* className() const override { return "AirListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;
    void tapHeader(const std::shared_ptr<fnd::Object>& sender);

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kCabinHeight; }
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView&, int) override { return nullptr; }
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int) override { return 0.01; }
    std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // The flight whose cabins show, -1 for none.
    int openSection = 0;

private:
    const fnd::Array* cabinsOf(int section) const;
};
