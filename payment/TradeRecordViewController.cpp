/*
 * Shows the account's movements as a paged list and opens one of them in detail. requestData
 * describes one page's request and leaves sending it and reading the reply to sendPage, which is
 * told the field names to look in. The cell and tap methods both look their record up by row in
 * listArray, the list behind the table.
 */
#include "payment/TradeRecordViewController.h"

#include "app/road/Request.h"
#include "payment/TradeListCell.h"
#include "payment/TradeRecordDetailViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kRequest = "getDravikDetailNew";

}  // namespace

void TradeRecordViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<TradeRecordViewController>("TradeRecordViewController");
}

void TradeRecordViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    setTitle("交易记录");
    initBackTitle("back");
}

void TradeRecordViewController::requestData(const fnd::Dictionary&) {
    // The mall's "code" tells the page; "isLast" ends the pages, the rows are in "resultBean".
    auto request = road::Request(kRequest).check(road::ReplyCheck::mall(kRequest));
    // The lambda reads currentPage and the mobile number when it runs, not when it is handed over,
    // so the body carries the values of that moment.
    request.fill([this] {
        return fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                               {"offset", std::to_string(currentPage)},
                               {"obj_loading", "请稍等..."}};
    });
    sendPage(std::move(request), {.paging = PageReader::Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}});
}

std::shared_ptr<ui::TableViewCell> TradeRecordViewController::customTableView(ui::TableView& table, ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<TradeListCell>(table.dequeueReusableCell(TradeListCell::kReuseIdentifier));
    if (!cell) cell = TradeListCell::load();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    // A row past the end of listArray still gets a cell, because the table needs one back; only
    // the record is left unset.
    if (size_t(path.row) < listArray.size()) cell->setItemInfo(listArray[size_t(path.row)]);
    return cell;
}

void TradeRecordViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    // The cast turns a negative row into a huge number, so this one comparison refuses rows on
    // both sides of the range.
    if (listArray.empty() || size_t(path.row) >= listArray.size()) return;
    auto detail = std::dynamic_pointer_cast<TradeRecordDetailViewController>(
        ui::LayoutRegistry::createScreen("TradeRecordDetailViewController"));
    // Null when no such screen could be made or when it is of another class; the tap then does
    // nothing.
    if (!detail) return;
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    detail->setDetailDic(listArray[size_t(path.row)]);
}
