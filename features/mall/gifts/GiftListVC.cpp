/*
 * Shows the packs of one search in a table whose source depends on giftListType: type 1 lays
 * arrayReceiveData out two to a row, and other values list arraySentData one to a row. The screen
 * that pushes this one sets the type and the matching array beforehand. A tap on a sent row is
 * handled by the table's selection, while a received pack reports its array index to itemPressed.
 * From there an opened pack goes straight to the detail screen, and an unopened one goes through a
 * server request whose reply ends in packOpened.
 */
#include "features/mall/gifts/GiftListVC.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/mall/gifts/ReceiveDetailGiftVC.h"
#include "features/mall/gifts/SentGiftDetailVC.h"
#include "features/mall/gifts/ReceivedGiftCell.h"
#include "features/mall/gifts/SentGiftCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {
constexpr const char* kOpen = "QmOpenGiftBag";
constexpr double kTimeoutSeconds = 30;
}  // namespace

void GiftListVC::registerClass() {
    fnd::Registry::define<GiftListVC>("GiftListVC").method("itemPressed:", [](GiftListVC& s, const fnd::Arguments& a) {
        // The sender's tag is the only input, so a call with no argument, or with one that is not
        // a view, is dropped.
        if (auto sender = a.empty() ? nullptr : a[0].handleAs<ui::View>()) s.itemPressed(sender->tag());
    });
}

void GiftListVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    if (giftListType == 0) setTitle("送出的红包");
    if (giftListType == 1) setTitle("收到的红包");
    detailData = fnd::Value(fnd::Dictionary{});
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(weakSelf<GiftListVC>());
    tableView->setDelegate(weakSelf<GiftListVC>());
    setExtraCellLineHidden(*tableView);
    view()->addSubview(tableView);
    tableView->reloadData();
    // One detail screen is made here and reused for each received pack, so showAppViewController
    // and packOpened need the view to have loaded first.
    giftDetailVC = fnd::make<ReceiveDetailGiftVC>();
}

void GiftListVC::setExtraCellLineHidden(ui::TableView& table) {
    // A footer of zero size ends the table right after its last row, which keeps separator lines
    // from being drawn for empty rows below it.
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    table.setTableFooterView(footer);
}

int GiftListVC::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    if (giftListType != 1) return int(arraySentData.size());
    // Rounds up so that an odd last pack still gets a row: 5 packs give (5 + 1) / 2 = 3 rows, and
    // 0 packs give 0.
    return int((arrayReceiveData.size() + 1) / 2);
}

std::optional<double> GiftListVC::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return giftListType == 1 ? 120 : 60;
}

std::shared_ptr<ui::TableViewCell> GiftListVC::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    const size_t row = size_t(path.row);
    if (giftListType != 1) {
        auto cell = std::dynamic_pointer_cast<SentGiftCell>(table.dequeueReusableCell("SentGiftTVCell"));
        if (!cell) cell = ui::LayoutRegistry::loadAs<SentGiftCell>("SentGiftCell", *this);
        // The table must be handed a cell, so a layout that fails to load yields a plain one.
        if (!cell) return fnd::make<ui::TableViewCell>();
        if (row < arraySentData.size()) cell->setItem(arraySentData[row]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ReceivedGiftCell>(table.dequeueReusableCell("ReceiveTVCell"));
    if (!cell) cell = ui::LayoutRegistry::loadAs<ReceivedGiftCell>("ReceivedGiftCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    // A reused cell was last filled for another row, and an odd last row fills only slot 0, so the
    // items are hidden before the loop fills the slots in use.
    cell->hideItems();
    cell->obj = weakSelf<GiftListVC>();
    const size_t first = 2 * row;
    // With 5 packs, row 2 has first = 4 and last = min(5, 4) = 4, so one item is set. With no
    // packs the unsigned size() - 1 wraps to a huge number, and the loop's second condition is
    // what stops it.
    const size_t last = std::min(first + 1, arrayReceiveData.size() - 1);
    for (size_t i = first; i <= last && i < arrayReceiveData.size(); ++i) {
        // The first number is the index in the whole array, the second the slot within the row, 0
        // or 1.
        cell->setItemElement(int(i), int(i - first), arrayReceiveData[i]);
    }
    return cell;
}

void GiftListVC::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    if (giftListType != 1 && size_t(path.row) < arraySentData.size()) {
        auto detail = fnd::make<SentGiftDetailVC>();
        detail->dicData = arraySentData[size_t(path.row)];
        if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    }
    table.deselectRow(path, true);
}

void GiftListVC::itemPressed(int itemTag) {
    if (itemTag < 0 || size_t(itemTag) >= arrayReceiveData.size()) return;
    // Kept for showAppViewController, which takes only the record but needs the index for its
    // reply.
    tag = itemTag;
    showAppViewController(arrayReceiveData[size_t(itemTag)]);
}

void GiftListVC::showAppViewController(const gifts::GiftBagRecord& record) {
    if (gifts::isOpened(record)) {
        giftDetailVC->dicData = record;
        if (auto navigation = navigationController()) navigation->pushViewController(giftDetailVC, true);
        return;
    }
    // An unreadable reply shows the empty message. The reply opens the pack it was asked for.
    const road::Request request =
        road::Request(kOpen, {{"giftId", gifts::textOf(record, "bagid")},
                              {"intoAccountTime", gifts::textOf(record, "planonintoaccountdate")},
                              {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                              {"obj_loading", "发送请求中,请稍候..."}})
            .check(road::ReplyCheck(kOpen).unreadable(""))
            .unswitched()
            .timeout(fnd::fromSeconds(kTimeoutSeconds));
    // The record and the index are copied into the callback, so pressing another pack before the
    // reply arrives does not change which one is marked as opened.
    if (!road::send(*this, request, [this, record, index = tag](const fnd::Value&) { packOpened(record, index); })) {
        return;
    }
    detailData = record;
}

void GiftListVC::packOpened(const gifts::GiftBagRecord& record, int index) {
    giftDetailVC->dicData = record;
    // The one detail screen is never pushed twice onto the stack.
    if (auto navigation = navigationController(); navigation && navigation->topViewController() != giftDetailVC) {
        navigation->pushViewController(giftDetailVC, true);
    }
    showErrorMsg("礼包打开成功");
    if (size_t(index) < arrayReceiveData.size()) {
        // The changed value is written back to its place, so the array is updated whether or not
        // the copy shares its dictionary. The reload then redraws the row without a new search.
        fnd::Value opened = arrayReceiveData[size_t(index)];
        if (opened.isDictionary()) opened.dictionary()->set("status", "2");
        arrayReceiveData[size_t(index)] = opened;
    }
    tableView->reloadData();
}
