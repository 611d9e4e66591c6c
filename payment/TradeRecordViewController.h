#pragma once
// "交易记录": the movements of the user's account as the server records them, paged by
// "getDravikDetailNew" (the page index in "offset", "isLast" ending the pages); a row opens its detail.
#include <memory>

#include "app/BaseListViewController.h"

class TradeRecordViewController : public BaseListViewController {
public:
    TradeRecordViewController() : BaseListViewController("TradeRecordViewController") {}
    const char* className() const override { return "TradeRecordViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;
    std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 70; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
};
