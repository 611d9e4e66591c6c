#pragma once
// "店铺查询", the entry of the shop: the buyer types a seller's mobile number, the seller's shop and goods
// are listed, and each tap on a goods row adds one piece to the selection, whose pieces and amount show at
// the bottom. From here the cart, the order and the buyer's order list open; they share the selection.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class GoodsListViewController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
public:
    static constexpr const char* kSearchPrompt = "请输入卖家手机号";

    GoodsListViewController() : VarnelViewController("GoodsListViewController") {}
    const char* className() const override { return "GoodsListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Asks for the shop of the typed number, after the trade-control and phone tests.
    void requestShopData();
    void updateSelectDictionary(int row);
    void resetSelectDictionary();
    void updatePriceLabel();
    void editGoodsList();
    void submitAction();
    void rightAction();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 60; }
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 80; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

    fnd::Array listArray;
    mall::SelectionPtr selectDictionary = std::make_shared<mall::Selection>();
    std::string sellerPhone;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::View> headerView;
    std::shared_ptr<ui::Label> shopNameLabel, phoneLabel, goodsCountLabel, priceLabel;
};
