#pragma once
// The train passenger book: the user's passengers on the server, one section each. The user ticks up to five,
// adds passengers, changes them in editing mode and deletes them; the book hands the ticked list to the order
// form below it on confirm, and the list it was given (refreshed, minus deleted passengers) on back.
#include <memory>
#include <optional>

#include "app/VarnelViewController.h"
#include "features/travel/train/TrainOrderRules.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

// The screen under the book that takes the passengers back (the train order form).
class TrainPassengerReceiver {
public:
    virtual ~TrainPassengerReceiver() = default;
    virtual void insertPassengers(const fnd::Array& passengers) = 0;
};

class TrainPassengerViewController : public VarnelViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    const char* className() const override { return "TrainPassengerViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void editPassenger();
    void addPassenger();
    void updatePassenger(int tag);
    void saveSelectedPassengers();
    using VarnelViewController::gotoBackEx;
    void gotoBackEx();
    void goBack() override { gotoBackEx(); }
    void getHistoryLinkMan();
    // Deletes the passenger of the row at `at` with the server, then from the lists.
    void deleteLinkManInfo(const std::string& linkManNum, ui::IndexPath at);

    int numberOfSectionsInTableView(ui::TableView&) override { return int(passengerList.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, ui::IndexPath path) override;

    fnd::Array passengerList;
    fnd::Array selectPassengers;
    fnd::Array confirmPassengers;
    bool editing = false;
    std::shared_ptr<ui::TableView> passengerTableView;
    std::shared_ptr<ui::Button> addPassengerBtn, nextBtn;

private:
    void handBack(const fnd::Array& passengers);
    void openEditor(std::optional<train::LinkManRecord> record);
    void resetCellUpdateBtn();
};
