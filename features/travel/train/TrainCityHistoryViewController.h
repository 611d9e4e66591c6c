#pragma once
// The routes the train search forms have shown, oldest first; the user marks one and "确定" hands it back,
// and the form fills both stations from it.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class TrainCityHistoryDelegate {
public:
    virtual ~TrainCityHistoryDelegate() = default;
    // A route record: OUT_CITY_KEY and ARRAY_CITY_KEY.
    virtual void didSelectedCity(const fnd::Value& route) = 0;
};

class TrainCityHistoryViewController : public VarnelViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    const char* className() const override { return "TrainCityHistoryViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;
    // Hands the marked route back and goes back; "请选择数据!" while none is marked.
    void confirm();

    int numberOfSectionsInTableView(ui::TableView&) override { return int(list.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::weak_ptr<TrainCityHistoryDelegate> historyDelegate;
    fnd::Array list;
    int selectedIndex = -1;
    std::shared_ptr<ui::TableView> myTableView;
};
