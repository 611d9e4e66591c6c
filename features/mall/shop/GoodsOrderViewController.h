#pragma once
// "订单商品": the selection's goods with their counts and total; "下单" places the order with the mall
// ("QmCommodityOrderAdd", once: not again while it is out, nor after the mall took it), hands the mall's
// order number to the card payment with a signature, and empties the selection on every shop screen below.
// Back in view with an empty selection, the screen leaves.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/ui/TableView.h"

class GoodsOrderViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kTotalCellId = "cell_id";
    // A total beyond the order's amount field.
    static constexpr const char* kTooLarge = "订单金额超出限额";

    GoodsOrderViewController() : VarnelViewController("GoodsOrderViewController") {}
    const char* className() const override { return "GoodsOrderViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void rightAction() { submitAction(); }
    void submitAction();
    int64_t commoditycount() const { return mall::totalsOf(*selectDic).pieces; }
    Money::Fen commoditypriceamount() const { return mall::totalsOf(*selectDic).fen; }
    std::string commoditylist() const { return mall::prettyJson(fnd::Value(mall::orderItems(*selectDic))); }
    void handleQmCommodityOrderAdd(const fnd::Value& reply);

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override {
        return path.section == 0 ? 44 : 60;
    }

    mall::SelectionPtr selectDic = std::make_shared<mall::Selection>();
    std::string sellerPhone;
    std::shared_ptr<ui::TableView> tableView;
};
