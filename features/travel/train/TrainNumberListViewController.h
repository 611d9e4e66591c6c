#pragma once
// The trains of one day between two stations, as the search form found them: further pages load when the
// list is pulled past its end, the day moves back or forward within the bookable days, and a train with
// bookable seats goes on to the train order form with the travel day and the insurance cost.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "features/travel/train/LoadMoreFooter.h"
#include "features/travel/train/TrainSearchInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class TrainNumberListViewController : public VarnelViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kOrderScreen = "TrainOrderViewController";

    const char* className() const override { return "TrainNumberListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // GetTrainNumberInfo for the record's stations, day, kind, span and page.
    void search();
    // A page of trains: the first replaces the list, a later one adds to it; none leaves the day as it was.
    void showTrains(const fnd::Value& payload);
    void prevBtnPressed();
    void nextBtnPressed();
    void didChangeSearchDate();
    // Enables each day button unless the day is at its end of the bookable days.
    void updateButtons();

    int numberOfSectionsInTableView(ui::TableView&) override { return int(trainList.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidScroll(ui::ScrollView& scroll) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) override;

    fnd::Array trainList;
    std::shared_ptr<TrainSearchInfo> trainSearchInfo;
    std::string insureCost;
    bool hasInsureCost = false;  // the form always hands a cost; a list made otherwise has none

    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::Button> prevBtn, nextBtn;
    std::shared_ptr<ui::Label> dateLabel;
    std::unique_ptr<LoadMoreFooter> footer;

private:
    // The day, its text and the page the list showed before a search moved them; put back when that
    // search brings no trains, so the screen keeps naming the day whose trains it lists.
    struct Shown {
        fnd::Date outDate;
        std::string outDateStr;
        std::string currentPage;
    };
    void rememberShown();
    void restoreShown();
    std::optional<Shown> shownBeforeSearch_;

    void moveDay(double seconds);
    void showFooter();
    long long totalSize() const;
};
