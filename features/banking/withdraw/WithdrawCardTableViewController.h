#pragma once
// "提款借记卡": the user's withdrawal cards (bound cards of kind "01"), reloaded each time the screen comes into
// view. A row opens the withdrawal amount screen for its card, the add control the binding form; a card swiped
// away leaves the list at once and is unbound on the server.
#include <memory>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "protocol/ModelBankCard.h"

class WithdrawCardTableViewController : public VarnelViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kList = "GetBankCardList2";
    static constexpr const char* kUnbind = "BankCardUnBind";
    static constexpr const char* kAdd = "添加借记卡";
    static constexpr double kRowHeight = 70;
    const char* className() const override { return "WithdrawCardTableViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void requestCardInfo();
    void addCard();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(tableData.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return hasCard; }
    ui::TableViewCellEditingStyle tableViewEditingStyleForRow(ui::TableView&, ui::IndexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::vector<ModelBankCard> tableData;
    fnd::Array tableEntries;  // the list entries behind tableData, in its order
    bool hasCard = false;
    std::shared_ptr<ui::TableView> tblView;

private:
    void handleGetBankCardList2(const fnd::Value& reply);
    void handleBankCardUnBind();
    // The screen registered under the name, pushed; "即将推出" while the build has none.
    void pushScreen(const char* name);
};
