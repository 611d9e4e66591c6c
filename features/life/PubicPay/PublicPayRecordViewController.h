#pragma once
// "缴费记录": the user's utility bill payments between two chosen days ("PUBQueryOrderInfo", the records as a
// JSON array in "data"), one PublicPayCell per record.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

class PublicPayRecordViewController : public VarnelViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kQuery = "PUBQueryOrderInfo";
    static constexpr const char* kCellId = "PublicPayCell";
    static constexpr const char* kStartPrompt = "请选择开始日期";
    static constexpr const char* kEndPrompt = "请选择结束日期";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "PublicPayRecordViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // The shared date picker and its bar as the field's keyboard, and a 3-point left margin.
    void initTextField(ui::TextField& field);
    void toolbarDone();
    void toolbarCancel();
    void nextStep() override;
    void requestOrderInfo();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;

    std::shared_ptr<ui::TextField> startDate, endDate;
    std::shared_ptr<ui::DatePicker> datePickerView;
    std::shared_ptr<ui::Toolbar> toolBar;
    std::shared_ptr<ui::Button> queryBtn;
    std::shared_ptr<ui::TableView> tableView;
    fnd::Array listArray;
};
