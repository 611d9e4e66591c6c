#pragma once
// The plane order form: the chosen flight and cabin with their fees, the contact (the user at first, or any
// passenger of the book) and up to four passengers from the plane passenger list; "提 交" sends the order
// (once at a time) and the amount the server states for it goes to payment.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/travel/PlaneViewController/PassengerViewController/PassengerViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class PlaneDetailViewController : public VarnelViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public PassengerDelegate {
public:
    static constexpr double kSectionHeaderHeight = 30, kSubmitHeaderHeight = 44;

    const char* className() const override { return "PlaneDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void setInfoDic(fnd::Dictionary info) { infoDic = std::move(info); }
    void initInfo();
    void addPassengerInfo();
    void passengerViewControllerDidSelectContact(PassengerViewController& list, const train::LinkManRecord& record) override;
    void submitOrderAction();
    // The booked order goes to payment; a refusal is an alert.
    void payOrder(const fnd::Value& reply);

    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath path) override { return path.section == 1; }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;

    fnd::Dictionary infoDic;
    fnd::Dictionary contactDic;
    fnd::Array passengerArray;
    std::shared_ptr<ui::Label> startCity, endCity, dateLabel, startTime, endTime, airNameLabel, ticketPriceLabel,
        seatLabel, jijianLabel, ranyouLabel, baoxianLabel;
    std::shared_ptr<ui::TableView> tableView;

private:
    void openPassengers(bool forPassengers);

};
