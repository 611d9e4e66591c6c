#pragma once
// "我的店铺": the user's own shop (found by the user's number and verified name), its goods with swipe-delete
// and the rename editor; the shop is asked again each time the screen appears. The add button shows the count
// and opens the goods form.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "common/TextEditViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class QmEMBViewController : public VarnelViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::SearchBarDelegate,
                            public TextEditViewControllerDelegate {
public:
    static constexpr const char* kRenameTitle = "修改店名";

    QmEMBViewController() : VarnelViewController("QmEMBViewController") {}
    const char* className() const override { return "QmEMBViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The answer to a goods deletion or a new shop name.
    void shopChanged(const road::Reply& reply);

    void requestShopData();
    void addGoodsAction();
    void modifyShopNameAction();
    void deleteGoodsAtIndex(int row);

    void textEditViewController(TextEditViewController& editor, const std::string& text) override;
    void textEditViewControllerDidCancel(TextEditViewController& editor) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 60; }
    bool tableViewCanEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     ui::IndexPath path) override;

    fnd::Array listArray;
    std::string shopId;
    std::shared_ptr<ui::SearchBar> searchBar;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::Label> shopNameLabel, phoneLabel;
    std::shared_ptr<ui::Button> addBtn;
};
