#pragma once
// The user's data-package purchases, page by page ("FPDetail", pages counted from 0).
#include <memory>

#include "app/BaseListViewController.h"

class NetflowRecordViewController : public BaseListViewController {
public:
    static constexpr const char* kDetail = "FPDetail";

    using BaseListViewController::BaseListViewController;
    const char* className() const override { return "NetflowRecordViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestData(const fnd::Dictionary& arguments) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 70; }
    std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& table, ui::IndexPath path) override;

    // The two texts of a purchase row.
    std::string recordTitle(const fnd::Value& record);
    std::string recordDetail(const fnd::Value& record);
};
