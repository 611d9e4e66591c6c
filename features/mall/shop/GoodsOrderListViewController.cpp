/*
 * Shows the user's orders for the chosen segment and opens the detail of a tapped one. Each
 * appearance and each segment change ends in requestOrderList, whose reply refills listArray and
 * reloads the table. The result of sellerView() must agree across three places: the order type
 * sent, the party named in a row and the role given to the detail screen.
 */
#include "features/mall/shop/GoodsOrderListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/mall/shop/GoodsOrderCell.h"
#include "features/mall/shop/GoodsOrderDetailViewController.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

void GoodsOrderListViewController::registerClass() {
    fnd::Registry::define<GoodsOrderListViewController>("GoodsOrderListViewController");
    ui::LayoutRegistry::add("GoodsOrderListViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GoodsOrderListViewController*>(&owner);
        if (!screen) return root;
        screen->tableView = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        screen->tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(screen->tableView);
        // The order of the titles matters: sellerView() takes index 1 for the seller's orders, so
        // swapping them would put each list under the wrong title.
        screen->segBtn = fnd::make<ui::SegmentedControl>(std::vector<std::string>{"我的订单", "店铺订单"});
        screen->segBtn->setFrame(ui::Rect(0, 0, 160, 30));
        screen->segBtn->setSelectedSegmentIndex(0);
        // Attached after index 0 is selected, so that first choice cannot start a query. The raw
        // pointer avoids a cycle, since the screen owns the control.
        screen->segBtn->addAction([screen] { screen->changeAction(); }, ui::ControlEventValueChanged);
        return root;
    });
}

void GoodsOrderListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单列表");
    if (segBtn) navigationItem()->setTitleView(segBtn);
    initBackTitle("back");
    listArray.clear();
    if (!tableView) return;
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodsOrderListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodsOrderListViewController>()));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
}

void GoodsOrderListViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // The query is sent here and not in viewDidLoad, so an order cancelled or paid from the detail
    // screen is read afresh on return.
    requestOrderList();
}

void GoodsOrderListViewController::requestOrderList() {
    // A reply to an earlier query (of the other segment, perhaps) is not shown.
    const fnd::Dictionary fields{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                 {"ordertype", sellerView() ? "2" : "1"},
                                 {"obj_loading", mall::loadingText(mall::kOrderQuery)}};
    const road::Request request = road::Request(mall::kOrderQuery, fields).replacing();
    road::send(*this, request, [this](const fnd::Value& reply) {
        // Cleared even when the reply has no "data" array, so the table then goes empty instead of
        // keeping old rows.
        listArray.clear();
        if (const fnd::Array* rows = reply["data"].array()) {
            for (const fnd::Value& row : *rows) {
                 if (row.isDictionary()) listArray.push_back(row);
            }
        }
        if (tableView) tableView->reloadData();
    });
}

std::shared_ptr<ui::TableViewCell> GoodsOrderListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                    ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GoodsOrderCell>(table.dequeueReusableCell(GoodsOrderCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsOrderCell>("GoodsOrderCell", *this);
    // A row past the end comes back as an unfilled cell; a negative row turns into a huge size_t
    // and fails the same test.
    if (!cell || size_t(path.row) >= listArray.size()) return cell;
    const fnd::Value& record = listArray[size_t(path.row)];
    cell->setElements(record);
    cell->sellerLabel->setText(sellerView() ? "买家：" + record["buyersno"].stringValue()
                                            : "卖家：" + record["sellerno"].stringValue());
    return cell;
}

void GoodsOrderListViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (size_t(path.row) >= listArray.size()) return;
    auto detail = fnd::make<GoodsOrderDetailViewController>();
    // Both fields are set before the push because the detail screen sends its request from
    // viewDidLoad. isSeller is a copy, so a later segment change does not alter a detail already
    // open.
    detail->orderId = listArray[size_t(path.row)]["orderno"].stringValue();
    detail->isSeller = sellerView();
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}
