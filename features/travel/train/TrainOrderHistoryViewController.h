#pragma once
// The train orders of the last thirty days, eight a page: further pages load when the list is pulled past its
// end; "刷新" asks the current page again.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/travel/train/LoadMoreFooter.h"
#include "platform/ui/TableView.h"

class TrainOrderHistoryViewController : public VarnelViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    const char* className() const override { return "TrainOrderHistoryViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void searchOrders();
    void refreshOrders() { searchOrders(); }
    // A page of orders: the first replaces the list, a later one adds to it.
    void showOrders(const fnd::Value& payload);

    int numberOfSectionsInTableView(ui::TableView&) override { return int(list.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidScroll(ui::ScrollView& scroll) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) override;

    std::shared_ptr<ui::TableView> tableView;
    fnd::Array list;
    // The paging values: PAGE (the page to ask for), PAGESIZE and, after the first reply, TOTAL.
    std::string page = "1", pageSize = "8", total;
    std::unique_ptr<LoadMoreFooter> footer;

private:
    long long totalCount() const;
};
