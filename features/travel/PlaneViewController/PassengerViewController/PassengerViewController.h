#pragma once
// The plane passenger list: the user's passenger book in one section. One tap hands the passenger to the
// delegate (the plane order form) and closes the list; "新增" opens the passenger editor; a swiped delete is
// sent to the server and the book fetched again.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/travel/train/TrainOrderRules.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class PassengerViewController;

class PassengerDelegate {
public:
    virtual ~PassengerDelegate() = default;
    virtual void passengerViewControllerDidSelectContact(PassengerViewController& list, const train::LinkManRecord& record) = 0;
};

// A row of the plane list: name, phone and the whole ID number.
class PassengerCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 68;
    explicit PassengerCell(std::string reuseIdentifier);
    const char* className() const override { return "PassengerCell"; }
    std::shared_ptr<ui::Label> nameLabel, phoneLabel, idLabel;
};

class PassengerViewController : public VarnelViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    PassengerViewController() : VarnelViewController("PassengerViewController") {}
    const char* className() const override { return "PassengerViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void requestHistoryLinkMan();
    void deleteLinkManInfo(const std::string& linkManNum);
    void rightItemAction();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return PassengerCell::kHeight; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, ui::IndexPath path) override;

    fnd::Array listArray;
    bool isPassnager = true;
    std::weak_ptr<PassengerDelegate> delegate;
    std::shared_ptr<ui::TableView> tableView;
};
