#pragma once
// The device-type chooser that opens when a reader command finds no detected reader: the reader models of
// the bundle list "DeviceType" in two sections (Bluetooth, then audio); tapping one detects that reader
// through the facade and closes the chooser when it answers.
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "reader/manager/POSTypes.h"

class SelectPOSViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    SelectPOSViewController() : ui::ViewController("SelectPOSViewController") {}
    const char* className() const override { return "SelectPOSViewController"; }

    // The class with "leftAction", and its layout.
    static void registerClass();

    void viewDidLoad() override;
    // Dismisses the chooser's navigation controller.
    void leftAction();

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 60; }
    void tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) override;

    // The reader type detected from this screen; 0 until one is.
    POSType devieType = kPOSTypeNone;
    // The sections of reader models, each a list of row dictionaries.
    fnd::Array listArray;
    // From the layout "SelectPOSViewController".
    std::shared_ptr<ui::TableView> tableView;

private:
    const fnd::Value& rowAt(ui::IndexPath path) const;
    static POSType tagOf(const fnd::Value& row) { return row["deviceTag"].intValue(); }
    // The detection's answer, on the main thread.
    void detectionEnded(ui::IndexPath path, POSType type);
};
