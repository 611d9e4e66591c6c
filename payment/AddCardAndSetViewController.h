#pragma once
// "绑定收款账户": the debit cards express payments are credited to (bind type "07"), the default one first. A
// card chosen in the list can be made the default or unbound; a card is added with the bank-card form while
// fewer than two are listed. The choice names a card, not a row, so a reload that moves the rows cannot turn
// it onto another card; it is dropped when its card leaves the list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "protocol/ModelBankCard.h"

class AddCardAndSetViewController : public VarnelViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::AlertViewDelegate {
public:
    static constexpr int kUnbindAlertTag = 1000;
    static constexpr size_t kMostCards = 2;

    AddCardAndSetViewController() : VarnelViewController("AddCardAndSetViewController") {}
    const char* className() const override { return "AddCardAndSetViewController"; }

    static void registerClass();

    // The list's order: each card flagged default goes to the front as it comes, the others are appended.
    static std::vector<ModelBankCard> orderedCards(const fnd::Value& resultBean);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    void requestCardInfo();
    void setDefaultCard();
    void deleteBankCard();
    void addCard();
    using VarnelViewController::showInfo;
    // Opens the bank-card form.
    void showInfo() override;
    void reloadCreditCardList();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    // The accepted card list replaces the rows.
    void handleGetBankCardList2(const fnd::Dictionary& reply);
    // The server unbound the card: its row goes.
    void cardUnbound(const std::string& cardIdx);

    int numberOfSectionsInTableView(ui::TableView&) override { return tableData.empty() ? 1 : 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 70.0; }
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath path) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRow(ui::TableView&, ui::IndexPath path) override;
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;

    // The selected card, if any.
    const ModelBankCard* selectedCard() const;
    bool isSelectCell() const { return selectedCardIdx.has_value(); }

    std::shared_ptr<ui::TableView> tblView;
    std::vector<ModelBankCard> tableData;
    fnd::Array tableEntries;  // the list entries behind tableData, in its order
    bool hasCard = false;
    std::optional<std::string> selectedCardIdx;

private:
};
