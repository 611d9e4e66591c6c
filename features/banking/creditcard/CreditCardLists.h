#pragma once
// The two lists of the credit cards the server keeps for the user (bound cards of kind "04"), both titled
// "信用卡列表": a row opens the repayment form for its card, the add control the add-card form, and a card
// swiped away leaves the list at once and is unbound on the server. They differ in rows, help, editing and
// in what they make of the other replies.
#include <memory>
#include <optional>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "protocol/ModelBankCard.h"

class CreditCardListBase : public VarnelViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kList = "GetBankCardList2";
    static constexpr const char* kOldList = "GetBankCardList";
    static constexpr const char* kUnbind = "BankCardUnBind";
    static constexpr const char* kAdd = "添加信用卡";
    static constexpr const char* kTitle = "信用卡列表";

    void viewDidLoad() override;
    // The list request; nothing while the business is switched off.
    void sendRequest();
    // The reply of the list or of an unbind: the list's refreshes the rows, another goes to otherReply.
    void takeReply(const std::optional<fnd::Dictionary>& reply);
    // The add control: the add-card form, pushed.
    void addNewCardClick();
    void showInfo() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(cards.size()); }
    ui::TableViewCellEditingStyle tableViewEditingStyleForRow(ui::TableView&, ui::IndexPath) override {
        return ui::TableViewCellEditingStyle::Delete;
    }
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButton(ui::TableView&, ui::IndexPath) override {
        return std::string("删除");
    }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::vector<ModelBankCard> cards;  // the rows, in the server's order
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::Button> addNewCardBtn;

protected:
    // The screen's own dressing of the bar and the table, after the common views are made.
    virtual void dressUp() {}
    // A reply that is not a list reply.
    virtual void otherReply(const fnd::Dictionary& reply) = 0;
};

// The list with plain rows ("JXCardCell", 50 points), the repayment help under them and an edit button; it
// redraws its rows whenever it comes into view and says nothing of replies other than the list's.
class CreditCardTableViewController : public CreditCardListBase {
public:
    static constexpr double kRowHeight = 50;
    const char* className() const override { return "CreditCardTableViewController"; }
    static void registerClass();

    void viewWillAppear(bool animated) override;
    // Starts or ends editing; the bar button says what a tap will do next ("编辑" or "完成").
    void editCardClick();
    void refresh() { sendRequest(); }

    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }

protected:
    void dressUp() override;
    void otherReply(const fnd::Dictionary&) override {}

private:
    void setEditButton(const char* title);
};

// The list with card rows ("CreditCardCell", 70 points) and a help button; after a card is unbound it asks
// for the list again, and it shows the message of every other reply.
class CreditCardListViewController : public CreditCardListBase {
public:
    static constexpr double kRowHeight = 70;
    const char* className() const override { return "CreditCardListViewController"; }
    static void registerClass();

    void queryBankList() { sendRequest(); }

    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }

protected:
    void dressUp() override;
    void otherReply(const fnd::Dictionary& reply) override;
};
