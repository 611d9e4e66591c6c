#pragma once
// The list screen inside the system's pickers (people, photos): one row per choice and a "取消" bar button.
// The picker that owns it decides what a chosen row or a cancel means.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class SystemPickerList : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    SystemPickerList(std::string title, std::vector<std::string> rows, std::function<void(size_t)> chosen,
                     std::function<void()> cancelled);
    const char* className() const override { return "SystemPickerList"; }

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(rows_.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRow(TableView& table, IndexPath path) override;
    void tableViewDidSelectRow(TableView& table, IndexPath path) override;

protected:
    void init() override;

private:
    std::vector<std::string> rows_;
    std::function<void(size_t)> chosen_;
    std::function<void()> cancelled_;
};

}  // namespace ui
