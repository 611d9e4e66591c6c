/*
 * Declares a table screen that acts as its own data source and delegate and draws its rows
 * straight from a public list.
 */
#pragma once
// The card purchases of a query: name and quantity, serial number; a row opens the purchase's cards.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class ShoppingCardRecordListViewController : public VarnelViewController,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
public:
    // Used both to ask the table for a spare cell and to create one; the two must match for cells
    // to be reused.
    static constexpr const char* kCellId = "ShoppingCardRecordCell";
    static constexpr double kRowHeight = 70;

    const char* className() const override { return "ShoppingCardRecordListViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // One dictionary per row, in display order. The class only reads it.
    fnd::Array dataList;
    // Null until viewDidLoad has run.
    std::shared_ptr<ui::TableView> tableView;
};
