#pragma once
// "交罚办理": the traffic-fines query form. Five rows (city, plate, frame number, engine number, owner) filled
// from the city list and the text editor, checked against the chosen city's rules, then "TrafficSeaFiOrder";
// the violations found open the violation list.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/TextEditViewController.h"
#include "features/life/TrafficFinesViewController/TrafficCityListViewController.h"
#include "platform/ui/TableView.h"

class TrafficFinesViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public TextEditViewControllerDelegate,
                                   public TrafficCityListDelegate {
public:
    static constexpr const char* kQuery = "TrafficSeaFiOrder";
    static constexpr const char* kSubmit = "确 定";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "TrafficFinesViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    void textEditViewController(TextEditViewController& editor, const std::string& text) override;
    void textEditViewControllerDidCancel(TextEditViewController& editor) override;
    void didSelectTrafficCity(const fnd::Value& city) override;

    // The "确 定" row: the gate, the rows' checks, then the query.
    void submit();

    fnd::Array rows;
    std::shared_ptr<ui::TableView> tableView;
};
