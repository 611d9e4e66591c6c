#pragma once
// The security centre: a menu from the bundle list "PersonalItemList" ("ItemList2", first group only) that
// leads to the password change, the real-name status or form and senior certification. The real-name and
// senior rows show the user's current status. Rows name the screen's row methods, reached only through its
// registry table; an unknown name does nothing.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/TableView.h"

class PersonalSecViewController : public VarnelViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kRowMethods[] = {"showChangePwdView", "showAuthenRealName", "showUsrInfo",
                                                  "gotoWithDrawInfo", "seniorAuthenRealName"};

    const char* className() const override { return "PersonalSecViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Row methods.
    void showChangePwdView();
    // "authenFlag" 0 or 4 (or none): the real-name form; any other value: the real-name status screen.
    void showAuthenRealName();
    void showUsrInfo() { showAuthenRealName(); }
    void gotoWithDrawInfo();
    // "authenFlag" "3": senior certification; otherwise as showAuthenRealName.
    void seniorAuthenRealName();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;

private:
    // Pushes the registered screen from its layout with the tab bar hidden; nothing when not built in.
    void open(const char* className, const std::function<void(ui::ViewController&)>& prepare = {});
};
