#pragma once
// The transfer sub-menu "转账": a plain list of the "TransType" entries of the bundle menu "AppList"; a row
// opens the screen its entry names by class (handing it the entry when it takes one), with the tab bar
// hidden. An entry naming no registered screen opens nothing and shows "即将推出".
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class TransViewController : public VarnelViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kCellId = "cellId";

    const char* className() const override { return "TransViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    // A clear, empty footer, so that no separators are drawn below the last row.
    void setExtraCellLineHidden(ui::TableView& table);

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;
};
