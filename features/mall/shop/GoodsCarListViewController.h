#pragma once
// "购物车": the selection's total, then one row per chosen goods whose stepper changes its count (0 drops
// it); a swipe deletes a goods. The selection is the shop screen's own object, changed in place.
#include <memory>

#include "app/VarnelViewController.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/ui/TableView.h"

class GoodsCarListViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr const char* kTotalCellId = "cell_id";

    GoodsCarListViewController() : VarnelViewController("GoodsCarListViewController") {}
    const char* className() const override { return "GoodsCarListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void setSelectDic(mall::SelectionPtr selection) { selectDic = std::move(selection); }
    // The stepper's value-changed: its tag is the row of the goods.
    void changeGoodsCount(const std::shared_ptr<fnd::Object>& sender);

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override {
        return path.section == 0 ? 44 : 60;
    }
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath path) override { return path.section == 1; }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     ui::IndexPath path) override;

    mall::SelectionPtr selectDic = std::make_shared<mall::Selection>();
    std::shared_ptr<ui::TableView> tableView;
};
