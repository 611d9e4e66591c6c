#pragma once
// The vouchers bought from one partner between two days: the last seven days when the screen opens, any
// other range after "查询". Passwords show in clear; the rows live only while the screen does.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/DatePickerView.h"
#include "common/PickerShadowView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

class TicketOrderListViewController : public VarnelViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public DatePickerViewViewDelegate {
public:
    static constexpr const char* kCellId = "TicketOrderCell";
    static constexpr int kStartTag = 11, kEndTag = 22;
    static constexpr double kWeekSeconds = 604800, kDaySeconds = 86400, kHeaderHeight = 30;

    const char* className() const override { return "TicketOrderListViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    const std::string& ticketType() const { return ticketType_; }
    void setTicketType(std::string type) { ticketType_ = std::move(type); }

    void initDateBtn();
    void rightAction();
    void requestTicketOrder();
    void handleQuqiGetHisRecords(const fnd::Dictionary& reply);
    void showPickerView(int tag);

    void datePickerView(DatePickerView& picker, fnd::Date selectedDate) override;
    std::optional<fnd::Date> datePickerViewMinDate(DatePickerView&) override;
    std::optional<fnd::Date> datePickerViewMaxDate(DatePickerView&) override;
    void datePickerViewHide(ui::View& picker) override;

    // A "yyyy-MM-dd" day plus or minus one day; nothing when the text is not such a day.
    static std::optional<fnd::Date> nextDayDateByString(const std::string& day);
    static std::optional<fnd::Date> lastDayDateByString(const std::string& day);

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return kHeaderHeight; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return datePickView; }

    std::shared_ptr<ui::Button> startBtn, endBtn;
    std::shared_ptr<ui::View> datePickView;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<PickerShadowView> pickerShadowView;
    fnd::Array listArray;

private:
    std::string ticketType_;
};
