/*
 * Lists the mobile-data products and opens the purchase form for the one tapped. viewDidLoad
 * builds the table and then sends the search; handleFPSearch stores the reply's rows in dataList
 * and reloads the table. The cells and the tap handler both index dataList by row, so the list and
 * the table must change together.
 */
#include "features/life/Netflow/NetflowViewController.h"

#include "app/road/Request.h"
#include "features/life/Netflow/NetflowOrderViewController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kCellId = "NetflowCell";
constexpr const char* kSearch = "FPSearch";

}  // namespace

void NetflowViewController::registerClass() { fnd::Registry::define<NetflowViewController>("NetflowViewController"); }

void NetflowViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("流量充值");
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setTableFooterView(ui::makeView<ui::View>(ui::Rect()));
    tableView->setDataSource(weakSelf<NetflowViewController>());
    tableView->setDelegate(weakSelf<NetflowViewController>());
    view()->addSubview(tableView);
    // Sent last, because handleFPSearch reloads tableView and needs it to exist.
    requestAllProduct();
}

void NetflowViewController::requestAllProduct() {
    road::send(*this,
               road::Request(kSearch, {{"obj_loading", "提交请求中,请稍等..."}})
                   .check(road::ReplyCheck::resultBean(kSearch))
                   .unswitched(),
               [this](const fnd::Value& reply) { handleFPSearch(reply); });
}

void NetflowViewController::handleFPSearch(const fnd::Value& reply) {
    const fnd::Value& list = road::valueAt(reply, {"resultBean", "list"});
    // A reply without an array in "list" empties the table instead of keeping the former products.
    dataList = list.array() ? *list.array() : fnd::Array();
    tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> NetflowViewController::tableViewCellForRow(ui::TableView& table,
                                                                             ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    const fnd::Value& product = dataList.at(size_t(path.row));
    cell->textLabel()->setText(road::textAt(product, {"name"}));
    cell->detailTextLabel()->setText(fnd::format("%s元", road::textAt(product, {"money"})));
    return cell;
}

void NetflowViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // The sign is tested before the cast, since a negative row turned into size_t would become a
    // huge index.
    if (path.row >= 0 && size_t(path.row) < dataList.size()) {
        auto order = fnd::make<NetflowOrderViewController>();
        // The product is handed over before the push, so the form already has it when it comes on
        // screen.
        order->product = dataList[size_t(path.row)];
        if (auto navigation = navigationController()) navigation->pushViewController(order, true);
    }
    // Runs for a row out of range too, so no row stays highlighted on return.
    table.deselectRow(path, true);
}
