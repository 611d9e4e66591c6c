/*
 * Declares a screen that is its own table's data source and delegate, with one section and a row
 * per record.
 */
#pragma once
// The lectures the user holds, read as JSON from the news service ("jsonDetail"); a row opens its detail.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class MyLectureViewController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    const char* className() const override { return "MyLectureViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Starts the download and returns at once; the list is filled later, from the completion
    // block.
    void request();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    // Matches the 100-high frame that MyLectureCell's layout gives its cell.
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 100; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> tableView;
    // The records behind the rows; a row's index is its index here.
    fnd::Array listArray;

private:
    void hideOverlays();
};
