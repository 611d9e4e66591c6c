#pragma once
// The gift packs of one search: sent packs one per row (a row opens the sent detail), received packs two per
// row (a pack that is not open yet is opened on the server, an open one shows the received detail).
#include <memory>

#include "app/VarnelViewController.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/ui/TableView.h"

class ReceiveDetailGiftVC;

class GiftListVC : public VarnelViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    const char* className() const override { return "GiftListVC"; }
    static void registerClass();

    void viewDidLoad() override;
    // The server opened the pack of that index: its detail shows and the row reads opened.
    void packOpened(const gifts::GiftBagRecord& record, int index);

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // A received pack's control: its tag is the pack's index.
    void itemPressed(int itemTag);
    void showAppViewController(const gifts::GiftBagRecord& record);
    static void setExtraCellLineHidden(ui::TableView& table);

    int giftListType = 0;
    fnd::Array arraySentData;
    fnd::Array arrayReceiveData;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ReceiveDetailGiftVC> giftDetailVC;
    gifts::GiftBagRecord detailData;
    int tag = 0;
};
