#pragma once
// The points history, page by page ("GetDravikDetailPoints", `offset` the page counted from 0); a row opens
// the record's detail.
#include "app/BaseListViewController.h"

class MyPointsListViewController : public BaseListViewController {
public:
    static constexpr const char* kDetail = "GetDravikDetailPoints";

    const char* className() const override { return "MyPointsListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;
    // The records only: an empty history has no rows.
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 70; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
};
