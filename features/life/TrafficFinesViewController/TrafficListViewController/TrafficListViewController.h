#pragma once
// "违章记录": the violations the query found; a tapped one is ordered on the server ("TrafficInsertOrder")
// and its fine goes to payment ("0010000001").
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "platform/ui/TableView.h"

class TrafficListViewController : public VarnelViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kMerchantId = "0010000001";
    static constexpr const char* kInsertOrder = "TrafficInsertOrder";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "TrafficListViewController"; }
    static void registerClass();

    // The fine's order from the server's "orderInfo"; the amount in yuan is taken exactly (150.5 is 15050
    // fen); nothing when it is no amount an order can carry.
    static std::optional<road::OrderForm> fineOrder(const fnd::Value& orderInfo);

    void viewDidLoad() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    void requestInsertOrder(const fnd::Value& record);

    fnd::Array listArray;
    fnd::Dictionary argDic;
    std::shared_ptr<ui::TableView> tableView;
};
