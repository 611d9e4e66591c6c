#include "features/personal/alipay/OrderListVC.h"

#include "app/VarnelAppDelegate.h"
#include "features/kit/ReplyCheck.h"
#include "features/personal/alipay/AlipayGoodsDetail.h"
#include "features/personal/alipay/AlipayOrderRecord.h"
#include "features/personal/alipay/OrderDetailVC.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelQmOrder.h"

namespace {
// The list shows the empty message for an unreadable reply.
const kit::ReplyCheck kDetailCheck = kit::ReplyCheck(OrderListVC::kDetailRequest).unreadable("");
const kit::ReplyCheck kListCheck(OrderListVC::kListRequest);
}  // namespace

void OrderListVC::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<OrderListVC>("OrderListVC");
}

void OrderListVC::viewDidLoad() {
    // The list's own plain table is the one the base pulls and pages.
    const ui::Rect screen = ui::Screen::bounds();
    if (!tableView_()) {
        setTableView_(ui::makeView<ui::RefreshTableView>(ui::Rect(0, 0, screen.size.width, screen.size.height - 25)));
        view()->addSubview(tableView_());
    }
    BaseListViewController::viewDidLoad();
    setTitle("订单列表");
    initBackTitle("back");
    tableView_()->reloadData();
}

void OrderListVC::requestData(const fnd::Dictionary&) {
    if (!beginPageRequest(std::nullopt)) return;
    PyConn::AsyncRequest(sharedSelf(), VarnelAppDelegate::apiURLString(),
                         fnd::Dictionary{{"application", kListRequest},
                                         {"cmobile", ModelQmOrder::shareModelOrder()->orderDesc},
                                         {"flag", "0"},
                                         {"page", std::to_string(currentPage)},
                                         {"obj_loading", alipay::kLoadingText}});
}

std::shared_ptr<ui::View> OrderListVC::tableViewViewForFooterInSection(ui::TableView& table, int section) {
    if (section != numberOfSectionsInTableView(table) - 1) return nullptr;
    return fnd::make<ui::View>();
}

std::shared_ptr<ui::TableViewCell> OrderListVC::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("cell");
    if (!cell) {
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cell");
        alipay::addOrderPanel(*cell->contentView(), view()->bounds().size.width);
    }
    if (size_t(path.row) < reponseData.size()) alipay::fillOrderPanel(*cell->contentView(), reponseData[size_t(path.row)]);
    return cell;
}

void OrderListVC::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.cellForRow(path);
    if (!cell) return;
    auto request = PyConn::AsyncRequest(
        sharedSelf(), VarnelAppDelegate::apiURLString(),
        fnd::Dictionary{{"application", kDetailRequest},
                        {"outTradeNo", alipay::panelText(*cell->contentView(), alipay::kNumberTag)},
                        {"flag", "1"},
                        {"obj_loading", alipay::kLoadingText}});
    if (request) request->setTimeout(fnd::fromSeconds(alipay::kTimeoutSeconds));
}

void OrderListVC::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    const auto reply = parseRequest(*request);
    if (!reply) {
        isLoading = false;
        loadingDidEnd();
    }
    if (kListCheck.answers(reply)) {
        // A page changes no row; its pull ends, shown or not.
        isLoading = false;
        loadingDidEnd();
        (void)kListCheck.check(reply);
        return;
    }
    const auto payload = kDetailCheck.check(reply);
    if (!payload) return;
    auto detail = fnd::make<OrderDetailVC>();
    const fnd::Value& records = kit::valueAt(*payload, {"resultBean", "order"});
    detail->reponseData = records.isArray() ? *records.array() : fnd::Array{};
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}
