/*
 * Presents the new messages as a list and walks through them in alerts. A tap on a row or the
 * "next" button leads to didReadMessageIndex, which marks the record read, saves, fetches the list
 * again and shows the text; the alert's dismissal then either opens the row at currentIndex or
 * closes the sheet. Closing goes through RemoveBlock, since the screen does not remove its own
 * view.
 */
#include "accounts/NewMessageViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelMessage.h"

namespace {
constexpr const char* kNext = "下一条";
constexpr const char* kDone = "确定";
}  // namespace

void NewMessageViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<NewMessageViewController>("NewMessageViewController")
        .method("closeAction:", [](NewMessageViewController& self, const fnd::Arguments&) { self.closeAction(); });
    ui::LayoutRegistry::add("NewMessageViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto table = ui::makeView<ui::TableView>(root->bounds().inset(20, 80, 20, 80), ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(table);
        if (auto* screen = dynamic_cast<NewMessageViewController*>(&owner)) screen->tableView = table;
        return root;
    });
}

void NewMessageViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.8));
    // Fetched before the table check, so listArray is filled even when the layout gave no table.
    listArray = ModelMessage::shareModelMessage()->getAllNewMessageList();
    if (!tableView) return;
    tableView->setBackgroundColor(ui::Color::clear());
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->setDataSource(weakSelf<NewMessageViewController>());
    tableView->setDelegate(weakSelf<NewMessageViewController>());
    tableView->reloadData();
}

std::shared_ptr<ui::View> NewMessageViewController::tableViewViewForHeaderInSection(ui::TableView& table, int) {
    auto header = ui::makeView<ui::Label>(ui::Rect(0, 0, table.bounds().size.width, 44));
    header->setBackgroundColor(ui::Color::clear());
    header->setTextColor(ui::Color::white());
    header->setText("新消息");
    return header;
}

std::shared_ptr<ui::TableViewCell> NewMessageViewController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    // A new cell is built for each request instead of reusing one, so no text from another row can
    // remain in it.
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->setBackgroundColor(ui::Color::clear());
    cell->contentView()->setBackgroundColor(ui::Color::clear());
    auto label = cell->textLabel();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::white());
    if (size_t(path.row) < listArray.size()) label->setText("· " + listArray[size_t(path.row)]->noticeTitle);
    return cell;
}

void NewMessageViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    didReadMessageIndex(path.row);
}

void NewMessageViewController::didReadMessageIndex(int i) {
    if (i < 0 || size_t(i) >= listArray.size()) return;
    // A copy of the shared pointer, not a reference into the vector: listArray is replaced below
    // while the alert still needs this record.
    const auto record = listArray[size_t(i)];
    auto store = ModelMessage::shareModelMessage();
    if (!record->read.value_or(false)) record->read = true;
    // The order matters: mark, save, then fetch. The index arithmetic below relies on the record
    // just read having left the new list.
    store->saveMsg();
    listArray = store->getAllNewMessageList();
    if (tableView) tableView->reloadData();
    const int n = int(listArray.size());
    std::shared_ptr<ui::AlertView> alert;
    // Nothing is left to read, so the alert offers just the button whose title makes the dismissal
    // close the sheet.
    if (n == 0) {
        currentIndex = 0;
        alert = fnd::make<ui::AlertView>(record->noticeTitle, record->noticeContent, weakSelf<NewMessageViewController>(),
                                         std::optional<std::string>(kDone));
    } else {
        // Once row i is gone, the row after it has moved up to i. With four rows, opening row 1
        // leaves n = 3 and 1 % 3 = 1, the former row 2; opening the last row gives 3 % 3 = 0 and
        // wraps to the top.
        currentIndex = n == 1 ? 0 : i % n;
        alert = fnd::make<ui::AlertView>(record->noticeTitle, record->noticeContent, weakSelf<NewMessageViewController>(),
                                         std::optional<std::string>("取消"), std::vector<std::string>{kNext});
    }
    alert->show();
}

void NewMessageViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // The two alerts have different sets of buttons, so the choice is told by title and not by
    // index. The cancel title matches neither branch and leaves the sheet open with the remaining
    // rows.
    const std::string pressed = alert.buttonTitleAtIndex(buttonIndex);
    if (pressed == kNext) {
        didReadMessageIndex(currentIndex);
    } else if (pressed == kDone) {
        closeAction();
    }
}

void NewMessageViewController::closeAction() {
    // Runs a local copy, so the function object outlives the call even if the block releases this
    // screen or sets another RemoveBlock. An empty block does nothing.
    if (auto block = RemoveBlock) block();
}
