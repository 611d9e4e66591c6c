/*
 * Shows one order panel in a table of a single row, put together from two sources: the date, time
 * and state text come from reponseData, the number and the amounts from the shared ModelQmOrder.
 * The opener has to set reponseData before the view loads, because viewDidLoad builds the table
 * and reloads it at once, and a later change is not drawn until the next reload.
 */
#include "features/personal/alipay/OrderStatusVC.h"

#include "app/road/ReplyCheck.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "features/personal/alipay/AlipayOrderRecord.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelQmOrder.h"

void OrderStatusVC::registerClass() {
    VarnelViewController::registerClass();
    // The bar button item made in viewDidLoad names its action by the string "leftAction", so the
    // name registered here has to match it.
    fnd::Registry::define<OrderStatusVC>("OrderStatusVC").method("leftAction", [](OrderStatusVC& s, const fnd::Arguments&) {
        s.leftAction();
    });
}

void OrderStatusVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单状态");
    initBackTitle("back");
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                              sharedSelf(), "leftAction"));
    const ui::Rect screen = ui::Screen::bounds();
    _tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, screen.size.width, screen.size.height - 25),
                                             ui::TableViewStyle::Plain);
    // Both roles are given as weak pointers, so the table that this screen owns does not keep the
    // screen alive in turn.
    _tableView->setDataSource(weakSelf<OrderStatusVC>());
    _tableView->setDelegate(weakSelf<OrderStatusVC>());
    view()->addSubview(_tableView);
    _tableView->reloadData();
}

void OrderStatusVC::leftAction() {
    // Goes back one screen, to the one that opened this.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::shared_ptr<ui::View> OrderStatusVC::tableViewViewForFooterInSection(ui::TableView& table, int section) {
    if (section != numberOfSectionsInTableView(table) - 1) return nullptr;
    return fnd::make<ui::View>();
}

std::shared_ptr<ui::TableViewCell> OrderStatusVC::tableViewCellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("cell");
    if (!cell) {
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cell");
        alipay::addOrderPanel(*cell->contentView(), view()->bounds().size.width);
    }
    const auto order = ModelQmOrder::shareModelOrder();
    auto& panel = *cell->contentView();
    // transDate and transTime are read from the top level and the state text from inside
    // resultBean, so reponseData has to be the whole reply and not its resultBean.
    alipay::setPanelText(panel, alipay::kDateTag,
                         alipay::orderDateText(road::textAt(reponseData, {"transDate"}),
                                               road::textAt(reponseData, {"transTime"})));
    alipay::setPanelText(panel, alipay::kStatusTag, road::textAt(reponseData, {"resultBean", "RESULT_MSG"}));
    alipay::setPanelText(panel, alipay::kNumberTag, order->orderId());
    // The price and the total both show realAmount, read from the shared order at the moment the
    // row is drawn.
    alipay::setPanelText(panel, alipay::kPriceTag, alipay::panelAmount(order->realAmount));
    alipay::setPanelText(panel, alipay::kTotalTag, alipay::panelAmount(order->realAmount));
    return cell;
}
