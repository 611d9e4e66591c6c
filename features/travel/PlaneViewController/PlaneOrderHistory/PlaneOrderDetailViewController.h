#pragma once
// One plane order: its flight, the passengers and what the first paid; asked once, when the screen loads.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class PlaneOrderDetailViewController : public VarnelViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    const char* className() const override { return "PlaneOrderDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void requestOrderDetail();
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
