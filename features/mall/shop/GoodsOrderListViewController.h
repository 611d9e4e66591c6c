#pragma once
// "订单列表": the user's mall orders as a buyer (segment 0) or as the seller (segment 1), asked again each
// time the screen appears or the segment changes; only the reply to the latest query is shown. A row opens
// the order's detail.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"

class GoodsOrderListViewController : public VarnelViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    GoodsOrderListViewController() : VarnelViewController("GoodsOrderListViewController") {}
    const char* className() const override { return "GoodsOrderListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void requestOrderList();
    void changeAction() { requestOrderList(); }
    bool sellerView() const { return segBtn && segBtn->selectedSegmentIndex() == 1; }

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 65; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::SegmentedControl> segBtn;

private:
    std::shared_ptr<net::HttpRequest> latest_;  // the query whose reply is shown
};
