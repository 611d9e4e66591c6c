#pragma once
// "收款账户列表": the transfer payees the server keeps for the user (bound cards of kind "02"). A row opens the
// transfer form for its payee, the add control the add-payee form; a payee swiped away leaves the list at once
// and is unbound on the server. viewType (from the menu entry) is handed on to every screen opened here.
#include <memory>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "protocol/ModelBankCard.h"

class TransferCardTableViewController : public VarnelViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kList = "GetBankCardList2";
    static constexpr const char* kUnbind = "BankCardUnBind";
    static constexpr const char* kAdd = "添加收款账户";
    static constexpr double kRowHeight = 70;

    TransferCardTableViewController() : VarnelViewController("TransferCardTableViewController") {}
    const char* className() const override { return "TransferCardTableViewController"; }
    // The class and the layout "TransferCardTableViewController".
    static void registerClass();

    void setMenuItem(const fnd::Value& entry);
    void viewDidLoad() override;
    void sendRequest();
    void refresh() { sendRequest(); }
    void addNewCardClick();
    // Opens the add-payee form.
    using VarnelViewController::showInfo;
    void showInfo() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(tableData.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButton(ui::TableView&, ui::IndexPath) override {
        return std::string("删除");
    }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    int viewType = 0;
    std::vector<ModelBankCard> tableData;
    std::shared_ptr<ui::TableView> tblView;
    std::shared_ptr<ui::Button> addNewCardBtn;
    std::shared_ptr<ui::ScrollView> buttomScrollView, scrollView;

private:
    void handleList(const fnd::Value& reply);
};
