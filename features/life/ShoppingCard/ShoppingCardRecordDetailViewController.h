#pragma once
// The cards of one purchase ("OFKMOrderDetailInfo"): number, password and expiry. Opened from the order
// list, or by the payment screen right after a purchase (the key then has "sign", and back goes to the
// root). The cards live only while the screen is shown.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class ShoppingCardRecordDetailViewController : public VarnelViewController,
                                               public ui::TableViewDataSource,
                                               public ui::TableViewDelegate {
public:
    static constexpr const char* kCellId = "ShoppingCardCodeCell";
    static constexpr double kRowHeight = 70;

    const char* className() const override { return "ShoppingCardRecordDetailViewController"; }
    // The class with "setProduct:".
    static void registerClass();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void setProduct(const fnd::Value& key) { product = key; }
    // Sends nothing when the key lacks one of its three values.
    void requestDetail();
    void gotoBackEx(const std::shared_ptr<fnd::Object>& sender) override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }

    fnd::Value product;
    fnd::Array cards;
    std::shared_ptr<ui::TableView> tableView;
};
