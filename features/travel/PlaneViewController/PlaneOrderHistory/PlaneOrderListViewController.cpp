#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderListViewController.h"

#include "app/road/Request.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/OrderListCell.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelUserInfo.h"

void PlaneOrderListViewController::registerClass() {
    fnd::Registry::define<PlaneOrderListViewController>("PlaneOrderListViewController");
}

void PlaneOrderListViewController::viewDidLoad() {
    setTitle("订单列表");
    initBackTitle("back");
    BaseListViewController::viewDidLoad();
}

void PlaneOrderListViewController::requestData(const fnd::Dictionary& arguments) {
    auto request = road::Request(plane::kOrderQuery).check(plane::listCheck(plane::kOrderQuery));
    request.fill([this, arguments] {
        return train::requestFields(
            {{"application", std::string(plane::kOrderQuery)},
             {"c_mobile", train::textOrNothing(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"))},
             {"beginDate", plane::textOf(arguments["startDate"])},
             {"endDate", plane::textOf(arguments["endDate"])},
             {"page", std::to_string(currentPage + 1)},
             {"obj_loading", std::string(plane::kQueryingText)}});
    });
    sendPage(std::move(request), plane::listPages());
}

std::shared_ptr<ui::TableViewCell> PlaneOrderListViewController::customTableView(ui::TableView& table, ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OrderListCell>(table.dequeueReusableCell(OrderListCell::kReuseId));
    if (!cell) cell = fnd::make<OrderListCell>();
    if (path.row >= 0 && path.row < int(listArray.size())) cell->setItemInfo(listArray[size_t(path.row)]);
    return cell;
}

std::optional<double> PlaneOrderListViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return listArray.empty() ? std::optional<double>() : OrderListCell::kHeight;
}

void PlaneOrderListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.row < 0 || path.row >= int(listArray.size())) return;
    auto detail = std::dynamic_pointer_cast<PlaneOrderDetailViewController>(
        ui::LayoutRegistry::createScreen("PlaneOrderDetailViewController"));
    if (!detail) return;
    detail->orderId = plane::textOf(listArray[size_t(path.row)], "ORDERID");
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}
