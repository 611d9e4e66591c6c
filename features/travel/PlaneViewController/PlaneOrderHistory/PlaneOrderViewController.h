#pragma once
// The plane order history's range form: the first and the last day (both today at first; the first never
// after the last), and "查 询" that lists the orders of the range.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/DatePickerView.h"
#include "common/PickerShadowView.h"
#include "platform/ui/TableView.h"

class PlaneOrderViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public DatePickerViewViewDelegate {
public:
    const char* className() const override { return "PlaneOrderViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // The sheet for a date row (0 the first day, 1 the last).
    void showPickerView(int row);
    void search();

    void datePickerView(DatePickerView& picker, fnd::Date selectedDate) override;
    std::optional<fnd::Date> datePickerViewMinDate(DatePickerView&) override;
    std::optional<fnd::Date> datePickerViewMaxDate(DatePickerView&) override;
    void datePickerViewHide(ui::View& picker) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // The two days as the rows show them.
    std::string startDate, endDate;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<PickerShadowView> pickerShadowView;
};
