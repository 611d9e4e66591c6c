/*
 * Draws one order panel for each record handed over by the opener and keeps the server's page
 * requests apart from those rows. requestData sends the list request, and its reply ends the
 * loading state and is shown while reponseData stays as it was. Selecting a row reads the order
 * number back out of the drawn cell, asks the server for that order and pushes a detail screen
 * holding the records of the reply.
 */
#include "features/personal/alipay/OrderListVC.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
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
const road::ReplyCheck kDetailCheck = road::ReplyCheck(OrderListVC::kDetailRequest).unreadable("");
const road::ReplyCheck kListCheck = road::ReplyCheck(OrderListVC::kListRequest).unreadable("");
}  // namespace

void OrderListVC::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<OrderListVC>("OrderListVC");
}

void OrderListVC::viewDidLoad() {
    // The list's own plain table is the one the base pulls and pages.
    const ui::Rect screen = ui::Screen::bounds();
    // The table is set before the base's viewDidLoad runs, so the base finds this one in place. A
    // table that is already there is kept and not added twice.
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
    // No business switch stops the pages, and a page changes no row: its pull ends, shown or not.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        // currentPage is read only after beginPageRequest has run, so the page sent is whatever
        // number that call left in it. When it refuses, no fields are built.
        if (!beginPageRequest(std::nullopt)) return std::nullopt;
        return fnd::Dictionary{{"cmobile", ModelQmOrder::shareModelOrder()->orderDesc},
                               {"flag", "0"},
                               {"page", std::to_string(currentPage)},
                               {"obj_loading", alipay::kLoadingText}};
    };
    road::send(
        *this, road::Request(kListRequest).fill(fill).check(kListCheck).unswitched(),
        [this](const road::Reply& reply) {
            isLoading = false;
            loadingDidEnd();
            reply.show();
        },
        [this] { listRequestFailed(); });
}

std::shared_ptr<ui::View> OrderListVC::tableViewViewForFooterInSection(ui::TableView& table, int section) {
    // With one section the test is 0 against 1 - 1, so section 0 gets the empty footer view.
    if (section != numberOfSectionsInTableView(table) - 1) return nullptr;
    return fnd::make<ui::View>();
}

std::shared_ptr<ui::TableViewCell> OrderListVC::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("cell");
    // The panel is added once, when the cell is new. A reused cell already has it and is only
    // filled again; adding it here every time would stack panels on top of each other.
    if (!cell) {
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cell");
        alipay::addOrderPanel(*cell->contentView(), view()->bounds().size.width);
    }
    if (size_t(path.row) < reponseData.size()) alipay::fillOrderPanel(*cell->contentView(), reponseData[size_t(path.row)]);
    return cell;
}

void OrderListVC::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // The order number comes from the cell's panel text and not from reponseData, so the request
    // names the order the row displays. A row without a cell sends nothing.
    auto cell = table.cellForRow(path);
    if (!cell) return;
    const road::Request request =
        road::Request(kDetailRequest, {{"outTradeNo", alipay::panelText(*cell->contentView(), alipay::kNumberTag)},
                                       {"flag", "1"},
                                       {"obj_loading", alipay::kLoadingText}})
            .check(kDetailCheck)
            .unswitched()
            .timeout(fnd::fromSeconds(alipay::kTimeoutSeconds));
    road::send(*this, request, [this](const fnd::Value& payload) {
        auto detail = fnd::make<OrderDetailVC>();
        const fnd::Value& records = road::valueAt(payload, {"resultBean", "order"});
        // A reply whose resultBean.order is not an array still opens the detail, with no records,
        // and its panel is then left unfilled.
        detail->reponseData = records.isArray() ? *records.array() : fnd::Array{};
        if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    });
}
