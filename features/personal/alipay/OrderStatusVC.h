#pragma once
// "订单状态": the state reply of an Alipay order in the order panel: the reply's date and time, its state text,
// and the current order's number and amount (whatever order the reply speaks of). It sends nothing.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class OrderStatusVC : public VarnelViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    const char* className() const override { return "OrderStatusVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void leftAction();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 215; }
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;

    // The state reply, set by the opener.
    fnd::Value reponseData = fnd::Value(fnd::Dictionary{});
    std::shared_ptr<ui::TableView> _tableView;
};
