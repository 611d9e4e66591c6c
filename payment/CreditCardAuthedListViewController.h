#pragma once
// The credit cards the user submitted for express payment, with the server's review status of each: a card
// can be withdrawn, a further one submitted, and the way back leads to the payment.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

class CreditCardAuthedListViewController : public VarnelViewController,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate,
                                           public ui::AlertViewDelegate {
public:
    static constexpr const char* kDeleteQuestion = "确认删除绑定信用卡吗？";

    CreditCardAuthedListViewController() : VarnelViewController("CreditCardAuthedListViewController") {}
    const char* className() const override { return "CreditCardAuthedListViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void addCard();
    void toMainView();
    void askDelete(int row);
    void deleteCard(const std::string& cardNo);
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    // The accepted list replaces the rows.
    void handleGetPayCreditCard(const fnd::Dictionary& reply);
    // The server deleted the card: its row goes, wherever it is by then.
    void cardDeleted(const std::string& cardNo);

    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;

    std::shared_ptr<ui::TableView> tableView;
    fnd::Array listArray;
    int tagOfDeleteData = 0;

private:
    std::shared_ptr<ui::TableViewCell> buttonCell(const std::string& title, const char* action, bool plain);
};
