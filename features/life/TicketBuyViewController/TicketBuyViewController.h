#pragma once
// The e-voucher shop of one partner: the tile's "type" picks the partner, its products come from the
// server, and a tapped product buys one voucher through the payment screen. Bar buttons open the
// partner's help page and its voucher orders.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class TicketBuyViewController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr const char* kCellId = "TicketBuyCell";
    static constexpr double kRowHeight = 44;

    const char* className() const override { return "TicketBuyViewController"; }
    // The class with "setMenuItem:" and its bar actions.
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // The tile: "type" becomes the partner, "title" the screen's title.
    void setMenuItem(const fnd::Value& item);
    // The partner code the server knows ("" for an unknown type).
    std::string ticketType() const;
    void requestTickets();
    void handleQuqigetproductno(const fnd::Dictionary& reply);
    void rightAction();
    void helpAction();
    // The record's value as text.
    static std::string object(const fnd::Value& record, const std::string& key);

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    const fnd::Array& listArray() const { return listArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

private:
    long long ticketType_ = 0;
    fnd::Array listArray_;
    std::shared_ptr<ui::TableView> tableView_;
};
