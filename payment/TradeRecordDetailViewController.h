#pragma once
// "交易详情": every field of one trade record, one row each, amounts as "￥0.00元".
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class TradeRecordDetailViewController : public VarnelViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    TradeRecordDetailViewController() : VarnelViewController("TradeRecordDetailViewController") {}
    const char* className() const override { return "TradeRecordDetailViewController"; }

    static void registerClass();
    static fnd::Value mutableDictionary(const std::string& title, const std::string& content);

    void viewDidLoad() override;
    // The rows of the record, in their fixed order; the table reloads.
    void setDetailDic(const fnd::Value& record);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> tableView;
    fnd::Array listArray;
};
