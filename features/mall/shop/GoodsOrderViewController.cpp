/*
 * Shows the chosen goods with their total and turns them into an order and a payment. The opener
 * supplies selectDic and sellerPhone; with an empty selection the screen leaves as it appears.
 * submitAction builds the order fields from the selection and sends them; the accepted reply goes
 * to handleQmCommodityOrderAdd, which starts the payment under the new order number and only then
 * empties the selection. Rows and totals are worked out from selectDic at each call, so a change
 * to it shows only after a table reload.
 */
#include "features/mall/shop/GoodsOrderViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ZkBarButtonItem.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsListViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

void GoodsOrderViewController::registerClass() {
    fnd::Registry::define<GoodsOrderViewController>("GoodsOrderViewController")
        .method("rightAction", [](GoodsOrderViewController& s, const fnd::Arguments&) { s.rightAction(); });
    ui::LayoutRegistry::add("GoodsOrderViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GoodsOrderViewController*>(&owner);
        if (!screen) return root;
        screen->tableView = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        screen->tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(screen->tableView);
        return root;
    });
}

void GoodsOrderViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单商品");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下单", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
    if (!tableView) return;
    // The table gets weak pointers because the screen owns the table; strong ones would form a
    // cycle and keep both alive.
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodsOrderViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodsOrderViewController>()));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
}

void GoodsOrderViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (selectDic->empty()) {
        // Popping removes whatever is on top, so this test keeps another screen from being taken
        // off in place of this one.
        if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    if (tableView) tableView->reloadData();
}

int GoodsOrderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // One total row, then a row per entry, not per piece: two goods with three pieces each give 2
    // rows.
    return section == 0 ? 1 : int(selectDic->size());
}

std::shared_ptr<ui::TableViewCell> GoodsOrderViewController::tableViewCellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
    if (path.section == 0) {
        auto cell = table.dequeueReusableCell(kTotalCellId);
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kTotalCellId);
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setText(mall::totalAmountText(commoditypriceamount()));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<GoodsCell>(table.dequeueReusableCell(GoodsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsCell>("GoodsCell", *this);
    // Past the end of an emptied selection there is nothing to read.
    if (!cell || size_t(path.row) >= selectDic->size()) return cell;
    const auto& entry = selectDic->entries()[size_t(path.row)];
    cell->countLabel->setText(entry.count + "件");
    cell->setElements(entry.record);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    return cell;
}

void GoodsOrderViewController::submitAction() {
    // Nothing is read until this function is called, so the fields reflect the selection at that
    // moment. Two pieces at 12.50 yuan each give the count "2" and, in fen, the amount "2500".
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const mall::Totals totals = mall::totalsOf(*selectDic);
        // A selection that cannot be ordered yields a message and no fields; goods without a price
        // are reported ahead of a total that is too large.
        if (!totals.orderable()) {
            showErrorMsg(totals.unpriced ? ModelQmOrder::kAmountRefused : kTooLarge);
            return std::nullopt;
        }
        return fnd::Dictionary{{"buyersno", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"sellerno", sellerPhone},
                               {"commoditycount", std::to_string(totals.pieces)},
                               {"commoditypriceamount", std::to_string(totals.fen)},
                               {"commoditylist", commoditylist()},
                               {"obj_loading", mall::loadingText(mall::kOrderAdd)}};
    };
    road::send(*this, road::Request(mall::kOrderAdd).fill(fill).check(road::ReplyCheck::mall(mall::kOrderAdd)),
               [this](const fnd::Value& reply) {
                   // The mall holds the order now: this selection is not ordered again.
                   requestGate().close(mall::kOrderAdd);
                   handleQmCommodityOrderAdd(reply);
               });
}

void GoodsOrderViewController::handleQmCommodityOrderAdd(const fnd::Value& reply) {
    // Must come before the selection is cleared: the amount is summed from selectDic, which would
    // have nothing left to sum afterwards.
    road::pay(*this, mall::goodsPayment(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                        commoditypriceamount(), sellerPhone, reply["orderNo"].stringValue()));
    // Handed over: the selection is spent whatever the registration's outcome.
    if (auto navigation = navigationController()) {
        // The whole stack is searched, since a shop screen need not lie directly below this one.
        for (const auto& screen : navigation->viewControllers()) {
            if (auto shop = std::dynamic_pointer_cast<GoodsListViewController>(screen)) shop->resetSelectDictionary();
        }
    }
    // Cleared here as well, so the selection is empty even when no shop screen is in the stack;
    // the next appearance then pops this screen.
    selectDic->clear();
    if (tableView) tableView->reloadData();
}
