#pragma once
// A short fixed list of labelled choices with one row marked and "保存" on the right of the bar, which hands
// the marked row's label and code to the opener and goes back. The train type and the departure time span
// choosers are this screen with their own rows. The first row is marked when the list first shows; a tap
// moves the mark, and tapping the marked row keeps it, so saving always returns a marked row.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class TrainChooserViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    void viewDidLoad() override;
    void viewDidUnload() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(list.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // The marked row's label and code, handed to the opener; then back.
    void saveChoice();

    std::vector<std::string> list;   // labels shown
    std::vector<std::string> codes;  // codes returned, by row
    int selectedIndex = -1;

protected:
    TrainChooserViewController(std::string title, std::string saveAction, std::vector<std::string> labels,
                               std::vector<std::string> rowCodes);
    // Hands the choice (label, code) to the opener.
    virtual void handOver(const std::vector<std::string>& choice) = 0;
    const std::shared_ptr<ui::TableView>& table() const { return table_; }
    void setTable(std::shared_ptr<ui::TableView> table) { table_ = std::move(table); }

private:
    std::string title_, saveAction_;
    std::vector<std::string> labels_, codes_;
    std::shared_ptr<ui::TableView> table_;
};

class TrainTypeViewDlegate {
public:
    virtual ~TrainTypeViewDlegate() = default;
    // label, code
    virtual void didSelectedTyainType(const std::vector<std::string>& choice) = 0;
};

class TrainOutTimeViewDlegate {
public:
    virtual ~TrainOutTimeViewDlegate() = default;
    // label, span
    virtual void didSelectedTyainOutTime(const std::vector<std::string>& choice) = 0;
};

// The train kinds: all, high-speed (G) or bullet (D).
class TrainTypeViewController : public TrainChooserViewController {
public:
    TrainTypeViewController();
    const char* className() const override { return "TrainTypeViewController"; }
    static void registerClass();
    void confirmTrainType() { saveChoice(); }
    std::shared_ptr<ui::TableView> trainTypeTableView() const { return table(); }
    std::weak_ptr<TrainTypeViewDlegate> delegate;
    const std::vector<std::string>& trainTypeCode() const { return codes; }

protected:
    void handOver(const std::vector<std::string>& choice) override;
};

// The departure time spans of a day.
class TrainOutTimeViewController : public TrainChooserViewController {
public:
    TrainOutTimeViewController();
    const char* className() const override { return "TrainOutTimeViewController"; }
    static void registerClass();
    void save() { saveChoice(); }
    std::shared_ptr<ui::TableView> tableView() const { return table(); }
    std::weak_ptr<TrainOutTimeViewDlegate> delegate;
    const std::vector<std::string>& outTimeArray() const { return codes; }

protected:
    void handOver(const std::vector<std::string>& choice) override;
};
