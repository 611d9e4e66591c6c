#pragma once
// The user's plane orders of a range, page by page; a tap on an order opens its detail.
#include <memory>

#include "app/BaseListViewController.h"
#include "platform/ui/Label.h"

class PlaneOrderListViewController : public BaseListViewController {
public:
    const char* className() const override { return "PlaneOrderListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;
    std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
};

// One plane order: its flight, the passengers and what each paid.
class PlaneOrderDetailViewController : public VarnelViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    const char* className() const override { return "PlaneOrderDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void requestOrderDetail();
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    void handleQmAriOrderDetailQuery(const fnd::Value& reply);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int) override { return std::string("乘机人"); }

    std::string orderId;
    fnd::Array listArray;
    std::shared_ptr<ui::Label> payDateLabel, airNameLabel, startCityLabel, endCityLabel, startTimeLabel, endTimeLabel,
        dateLabel, priceLabel, seatLabel, jijianLabel, ranyouLabel, baoxianLabel;
    std::shared_ptr<ui::TableView> tableView;
};
