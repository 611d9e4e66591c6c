/*
 * A table screen that acts as its own data source and delegate: row count, cells and selection all
 * read dataList, which handleFPSearch replaces as a whole.
 */
#pragma once
// The mobile-data products ("FPSearch", asked of no business switch); a product opens its purchase form.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class NetflowViewController : public VarnelViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "NetflowViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestAllProduct();
    void handleFPSearch(const fnd::Value& reply);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(dataList.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> tableView;
    // Products in the order of the reply, empty until one arrives. After changing it, reload
    // tableView, or its row count no longer matches.
    fnd::Array dataList;
};
