/*
 * Declares a screen that is its own table's data source and delegate. The row count and the cell
 * texts come from one array, so that array must be filled before the table asks for rows.
 */
#pragma once
// Points for the user's own account: the amount in yuan, paid by card only.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/MoneyTextField.h"
#include "platform/ui/TableView.h"

class JiFenChargeViewController : public VarnelViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kMerchantId = "0006000001";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "JiFenChargeViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void rightItemAction();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> tableView;
    fnd::Array listArray;
    // Held here as well as in its cell, so the typed amount survives the cell being reused or
    // dropped.
    std::shared_ptr<MoneyTextField> amountField;
};
