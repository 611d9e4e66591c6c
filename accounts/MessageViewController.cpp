/*
 * Shows the stored notices or messages in a table, with a two-part segment control that picks the
 * kind. Appearing on screen, a change of segment and the refresh button all end in
 * requestPublicNotice, whose callback replaces listArray and reloads the table; the row methods
 * then read from listArray. Its records are shared pointers, so marking one read on a tap changes
 * the same object the detail screen gets. registerClass supplies the layout and the action names
 * that the buttons refer to by string.
 */
#include "accounts/MessageViewController.h"

#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelMessage.h"
#include "accounts/NoticeCell.h"
#include "accounts/PublicNoticeViewController.h"

namespace {
constexpr const char* kCellId = "NoticeCell_Id";
}  // namespace

void MessageViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<MessageViewController>("MessageViewController")
        .method("requestPublicNotice",
                [](MessageViewController& self, const fnd::Arguments&) { self.requestPublicNotice(); })
        .method("changeAction:", [](MessageViewController& self, const fnd::Arguments&) { self.changeAction(); });
    // The outlets are filled here when the owner is this class. For another owner they stay null,
    // which is why the methods below test listView and segmentBtn before use.
    ui::LayoutRegistry::add("MessageViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto table = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(table);
        auto segment = fnd::make<ui::SegmentedControl>(std::vector<std::string>{"公告", "消息"});
        segment->setFrame(ui::Rect(0, 0, 160, 30));
        // The string has to match a name defined in the registry above, colon included.
        segment->addTarget(owner.shared_from_this(), "changeAction:", ui::ControlEventValueChanged);
        if (auto* screen = dynamic_cast<MessageViewController*>(&owner)) {
            screen->listView = table;
            screen->segmentBtn = segment;
        }
        return root;
    });
}

void MessageViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("消息中心");
    if (segmentBtn) {
        // A negative index means that no segment is chosen yet; an existing choice is kept.
        if (segmentBtn->selectedSegmentIndex() < 0) segmentBtn->setSelectedSegmentIndex(0);
        navigationItem()->setTitleView(segmentBtn);
    }
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("刷新", ui::BarButtonItemStyle::Plain, sharedSelf(), "requestPublicNotice"));
    if (listView) {
        // The screen owns the table through listView, so the table gets weak pointers back and the
        // two do not keep each other alive.
        listView->setDataSource(weakSelf<MessageViewController>());
        listView->setDelegate(weakSelf<MessageViewController>());
        auto footer = ui::makeView<ui::View>(ui::Rect());
        footer->setBackgroundColor(ui::Color::clear());
        listView->setTableFooterView(footer);
    }
}

void MessageViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    requestPublicNotice();
}

void MessageViewController::requestPublicNotice() {
    // Index 1 asks for messages; index 0, no selection or a missing control asks for notices.
    const bool messages = segmentBtn && segmentBtn->selectedSegmentIndex() == 1;
    // The store keeps the callback until a reply stores rows: it must not keep a closed screen alive.
    ModelMessage::newMessage(messages, [weak = weakSelf<MessageViewController>()](const ModelMessage::Records& list) {
        auto self = weak.lock();
        if (!self) return;
        // The array is replaced before the reload, because the reload takes its row count and cell
        // contents from it.
        self->listArray = list;
        if (self->listView) self->listView->reloadData();
    });
}

void MessageViewController::changeAction() { requestPublicNotice(); }

int MessageViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(listArray.size()); }

std::shared_ptr<ui::TableViewCell> MessageViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    // The cast gives null both when no cell is free and when the cell is of another type; either
    // way a new one is loaded from the layout.
    auto cell = std::dynamic_pointer_cast<NoticeCell>(table.dequeueReusableCell(kCellId));
    if (!cell) {
        cell = ui::LayoutRegistry::loadAs<NoticeCell>("NoticeCell", *this);
        if (!cell) return fnd::make<ui::TableViewCell>();
        // The layout builds the cell with the identifier "NoticeCell". Without this line a later
        // dequeue by kCellId would not match it.
        cell->setReuseIdentifier(kCellId);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    }
    if (size_t(path.row) < listArray.size()) cell->setElements(*listArray[size_t(path.row)]);
    return cell;
}

void MessageViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    // The cast turns a negative row into a huge number, so this one comparison rejects both ends
    // of the range.
    if (size_t(path.row) >= listArray.size()) return;
    const auto record = listArray[size_t(path.row)];
    if (!record->read.value_or(false)) record->read = true;
    // Saving comes before the navigation check below, so the row counts as read even if no detail
    // screen can be pushed.
    ModelMessage::shareModelMessage()->saveMsg();
    auto detail = std::dynamic_pointer_cast<PublicNoticeViewController>(
        ui::LayoutRegistry::createScreen("PublicNoticeViewController"));
    auto navigation = navigationController();
    if (!detail || !navigation) return;
    // Must precede the push: the detail screen copies the record into its labels once, in
    // viewDidLoad.
    detail->setNoticeMessage(record);
    navigation->pushViewController(detail, true);
}

void MessageViewController::tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                        ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete || size_t(path.row) >= listArray.size()) return;
    ModelMessage::shareModelMessage()->deleteObject(listArray[size_t(path.row)]);
    // The array shrinks before the table is told. With three rows and row 1 deleted, the table
    // must already get 2 as its row count when it removes the row.
    listArray.erase(listArray.begin() + path.row);
    table.deleteRows({path}, ui::TableViewRowAnimation::Fade);
    auto reload = [weak = std::weak_ptr<ui::TableView>(listView)] {
        if (auto list = weak.lock()) list->reloadData();
    };
    // The second refresh comes half a second after the delete, apart from the fade, and holds the
    // table weakly so that a closed screen's table can go.
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kReloadDelaySeconds), reload);
}
