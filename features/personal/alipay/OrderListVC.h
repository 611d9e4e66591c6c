#pragma once
// "订单列表": the Alipay orders handed over by the QR screen, one order panel per row. Loading (and a pull)
// asks the server for a page of the list ("HomeLifeHL0006"); the rows stay those handed over. A row asks for
// its order ("HomeLifeHL0007") and opens the detail.
#include <memory>

#include "app/BaseListViewController.h"

class OrderListVC : public BaseListViewController {
public:
    static constexpr const char* kListRequest = "HomeLifeHL0006";
    static constexpr const char* kDetailRequest = "HomeLifeHL0007";

    const char* className() const override { return "OrderListVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(reponseData.size()); }
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 215; }
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // The records shown, set by the opener.
    fnd::Array reponseData;
};
