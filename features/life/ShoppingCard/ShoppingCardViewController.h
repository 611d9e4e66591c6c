/*
 * Declares a screen that is its own table's data source and delegate, so the row callbacks read
 * the same product array that the request fills.
 */
#pragma once
// The card products of the stored card name ("OFKMDetailProduct"); a tapped product opens the purchase form.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class ShoppingCardViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr const char* kCellId = "ShoppingCardCell";
    static constexpr double kRowHeight = 50;

    const char* className() const override { return "ShoppingCardViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestProducts();

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Dictionary rows of the last reply in server order; the table's row number is the index. It
    // is emptied when the view loads and before each refill.
    fnd::Array products;
    std::shared_ptr<ui::TableView> tableView;
};
