#pragma once
// The user's plane orders of a range, page by page; a tap on an order opens its detail.
#include <memory>

#include "app/BaseListViewController.h"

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
