#pragma once
// The message centre: the stored notices or messages of the logged-in user (one segment each), refreshed
// from the server each time it comes on screen; a row opens the full text, a swipe deletes it.
#include <memory>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "protocol/DataUtil.h"

class MessageViewController : public VarnelViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kReloadDelaySeconds = 0.5;

    MessageViewController() : VarnelViewController("MessageViewController") {}
    const char* className() const override { return "MessageViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The stored list of the selected kind now, and the updated one when the server brings new rows.
    void requestPublicNotice();
    void changeAction();

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 55; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButton(ui::TableView&, ui::IndexPath) override {
        return "删除";
    }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> listView;
    std::shared_ptr<ui::SegmentedControl> segmentBtn;
    std::vector<std::shared_ptr<MessageList>> listArray;
};
