#pragma once
// "我的刷卡器": the terminals the server has bound to the user, each a section with its bound bank cards
// (cards without a bank left out), asked once with "QueryBindTerminalAndCard" when the screen loads.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class UserSwipeCardController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    UserSwipeCardController() : VarnelViewController("UserSwipeCardController") {}
    const char* className() const override { return "UserSwipeCardController"; }

    static void registerClass();

    // The bundle image of the bank: "bank_<bankId>.jpg" for an identifier of letters, digits, "_" and "-"
    // that has one, else "bank_default.jpg".
    static std::string bankImageName(const std::string& bankId);
    // The sections of a reply's terminals: {"terminalId"} then the cards with a bank.
    static fnd::Array sectionsOf(const fnd::Value& terminals);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void queryBindTerminalAndCard();
    // Adds the reply's terminals and cards as sections.
    void showTerminals(const fnd::Value& reply);

    int numberOfSectionsInTableView(ui::TableView&) override { return int(swipeCardList.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> swipeTableView;
    fnd::Array swipeCardList;
};
