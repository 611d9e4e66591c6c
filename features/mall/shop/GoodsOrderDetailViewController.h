#pragma once
// "订单详情": the other party, the total, the status image, the order and payment times and the goods of one
// mall order. A buyer's unpaid order offers "操作": pay it now by card, or cancel it on the server.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class GoodsOrderDetailViewController : public VarnelViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::ActionSheetDelegate {
public:
    static constexpr const char* kPayNow = "现在支付";
    static constexpr const char* kCancelOrder = "取消订单";

    GoodsOrderDetailViewController() : VarnelViewController("GoodsOrderDetailViewController") {}
    const char* className() const override { return "GoodsOrderDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    void requestOrderDetail();
    void requestOrderCancel();
    void requestOrderPay();
    void showRightBarButtonItem(bool shows);
    void rightAction();
    void initHeaderView();
    void orderState(const std::string& status);

    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 60; }
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 70; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return headView; }

    std::string orderId;
    bool isSeller = false;
    fnd::Array listArray;
    fnd::Value orderInfoDic = fnd::Value(fnd::Dictionary{});
    std::string stateImageName;  // the bundle image shown for the status ("" for none)
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::View> headView;
    std::shared_ptr<ui::Label> sellerPhoneLabel, orderMoneyLabel, orderDateLabel, payDateLabel;
    std::shared_ptr<ui::ImageView> stateLabel;
};
