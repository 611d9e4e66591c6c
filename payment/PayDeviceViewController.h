#pragma once
// "终端收款": the user pays for the card-reader terminal. The reader's PSAM number is read through the
// reader facade and "QmGetPsamStatus" tells where the terminal comes from and what is owed for it; "确 定"
// makes an order of that amount for one of the two terminal businesses, paid by card or from the balance.
// A failed read, a refusal or an unknown terminal flag leaves the screen through an alert.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

class PayDeviceViewController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::AlertViewDelegate {
public:
    static constexpr size_t kPsamLength = 16;

    PayDeviceViewController() : VarnelViewController("PayDeviceViewController") {}
    const char* className() const override { return "PayDeviceViewController"; }

    static void registerClass();
    static fnd::Value mutableDictionary(const std::string& title, const std::string& content);
    // The payment for the terminal: flag 1 the terminal collection of the edition that counts it, else the
    // terminal payment with its reward note; fen, the terminal's phone.
    static road::OrderForm terminalOrder(int flag, const std::string& mobileNo, Money::Fen fen,
                                             const std::string& posPhone);

    void viewDidLoad() override;
    void refreshAction();
    void requestPSAMCheck();
    // The server's accepted answer: the terminal's source and amount, or an alert that leaves for a flag
    // other than 1 or 3.
    void handleQmGetPsamStatus(const fnd::Dictionary& reply);
    void submitAction();

    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // "设备号", "设备来源", "应付金额" (fen), each {"title", "content"}.
    fnd::Array listArray;
    std::string posPhone;
    int flag = 0;
    std::shared_ptr<ui::TableView> tableView;

private:
    void setContent(size_t row, std::string content);
    void alertAndLeave(const std::string& message);
};
