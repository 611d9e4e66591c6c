#pragma once
// The game lists: at the first level the card families ("gamerecharge"), at the second the cards of one
// family ("gamerechargesmallquery"); a family opens its cards, a card opens its form.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class GameChargeViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kFamilies = "gamerecharge";
    static constexpr const char* kCards = "gamerechargesmallquery";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "GameChargeViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void requestGameTypes();
    void requestGameList();
    // A list as the server sent it: its rows, or none.
    void showList(const fnd::Value& list);

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    bool isGameList = false;
    std::string cardId;
    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;
};
