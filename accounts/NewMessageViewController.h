#pragma once
// The dimmed sheet over the whole window after a login: the unread notices and messages, read one by one
// in alerts ("下一条" goes on, wrapping to the first remaining row; the last one closes the sheet).
#include <functional>
#include <memory>
#include <vector>

#include "app/SessionScreen.h"
#include "app/VarnelViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "protocol/DataUtil.h"

class NewMessageViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public SessionScreen {
public:
    NewMessageViewController() : VarnelViewController("NewMessageViewController") {}
    const char* className() const override { return "NewMessageViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Run by closeAction; the creator removes the view there.
    void setRemoveBlock(std::function<void()> block) { RemoveBlock = std::move(block); }
    // Marks row i read, shows it, and points currentIndex at the row that "下一条" opens.
    void didReadMessageIndex(int i);
    void closeAction();
    // The previous user's messages are not left for the next one: the sheet closes as closeAction closes it.
    void sessionDidEnd() override { closeAction(); }

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(listArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 44; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    std::shared_ptr<ui::TableView> tableView;
    std::vector<std::shared_ptr<MessageList>> listArray;
    int currentIndex = 0;
    std::function<void()> RemoveBlock;
};
