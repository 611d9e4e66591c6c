/*
 * Lists the points history page by page on top of the base list screen. requestData describes the
 * request, the test for success and the place of the rows in the reply, then hands all of it to
 * sendPage. The cells and the detail screen take their record from listArray by row index.
 */
#include "features/personal/points/MyPointsListViewController.h"

#include "app/road/Request.h"
#include "features/personal/points/MyPointDetailViewController.h"
#include "features/personal/points/MyPointsCell.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

void MyPointsListViewController::registerClass() {
    fnd::Registry::define<MyPointsListViewController>("MyPointsListViewController");
}

void MyPointsListViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("积分明细");
    if (auto table = tableView_()) {
        const ui::Rect bounds = view()->bounds();
        // Insets the table by 10 at the sides and 5 at top and bottom: 320 by 400 bounds give a
        // table of 300 by 390.
        table->setFrame(ui::Rect(10, 5, bounds.size.width - 20, bounds.size.height - 10));
        table->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    }
}

void MyPointsListViewController::requestData(const fnd::Dictionary& arguments) {
    // The page is told by "result"."resultCode" alone ("0000"; else "result"."message"), whatever "respCode"
    // says; "isLast" ends the pages, the rows are in "resultBean".
    auto request = road::Request(kDetail).check(
        road::ReplyCheck(kDetail).respCode({}).status({"result", "resultCode"}, "0000", {"result", "message"}));
    // The closure keeps its own copy of the arguments but reads currentPage when it runs, so the
    // offset is the page at that moment; page 2 gives "2".
    request.fill([this, arguments] {
        return fnd::Dictionary{{"mobileNo", fnd::Value(arguments)["mobileNo"]},
                               {"offset", fnd::format("%d", currentPage)},
                               {"obj_loading", "查询中,请稍等"}};
    });
    sendPage(std::move(request), {.paging = PageReader::Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}});
}

int MyPointsListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(listArray.size()); }

std::shared_ptr<ui::TableViewCell> MyPointsListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<MyPointsCell>(table.dequeueReusableCell(MyPointsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<MyPointsCell>("MyPointsCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>();
    // A row beyond the array leaves the cell as it is instead of reading past the end.
    if (size_t(path.row) < listArray.size()) cell->setRecord(listArray[size_t(path.row)], *this);
    return cell;
}

void MyPointsListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    if (size_t(path.row) < listArray.size()) {
        auto detail = fnd::make<MyPointDetailViewController>();
        // Set before the push, because the detail screen reads it as its view loads.
        detail->detail = listArray[size_t(path.row)];
        if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    }
    table.deselectRow(path, true);
}
