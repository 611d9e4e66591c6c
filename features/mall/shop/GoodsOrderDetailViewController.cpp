/*
 * Loads one order by its id, shows its header and goods, and lets a buyer pay or cancel it while
 * its status is 2. The opener sets orderId and isSeller before the view loads, since viewDidLoad
 * sends the detail request at once. The reply fills listArray, which feeds the rows, and
 * orderInfoDic, which feeds the header, the action button and the payment. The button opens a
 * sheet whose chosen title leads to payment or cancellation; a successful cancel leaves the
 * screen.
 */
#include "features/mall/shop/GoodsOrderDetailViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/ZkBarButtonItem.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

void GoodsOrderDetailViewController::registerClass() {
    // The bar button refers to its action by the string "rightAction", so the name defined here
    // and the one in showRightBarButtonItem must stay the same.
    fnd::Registry::define<GoodsOrderDetailViewController>("GoodsOrderDetailViewController")
        .method("rightAction", [](GoodsOrderDetailViewController& s, const fnd::Arguments&) { s.rightAction(); });
    ui::LayoutRegistry::add("GoodsOrderDetailViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GoodsOrderDetailViewController*>(&owner);
        if (!screen) return root;
        const double width = root->bounds().size.width;
        screen->tableView = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        screen->tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(screen->tableView);
        // The height of 70 equals the section header height given to the table; the lowest label
        // ends at 48 + 20 = 68, inside it.
        screen->headView = ui::makeView<ui::View>(ui::Rect(0, 0, width, 70));
        screen->sellerPhoneLabel = ui::makeView<ui::Label>(ui::Rect(10, 4, 180, 20));
        screen->orderMoneyLabel = ui::makeView<ui::Label>(ui::Rect(190, 4, 80, 20));
        screen->orderDateLabel = ui::makeView<ui::Label>(ui::Rect(10, 26, 250, 20));
        screen->payDateLabel = ui::makeView<ui::Label>(ui::Rect(10, 48, 250, 20));
        screen->stateLabel = ui::makeView<ui::ImageView>(ui::Rect(width - 50, 15, 40, 40));
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{screen->sellerPhoneLabel, screen->orderMoneyLabel,
                                                             screen->orderDateLabel, screen->payDateLabel,
                                                             screen->stateLabel}) {
            screen->headView->addSubview(v);
        }
        return root;
    });
}

void GoodsOrderDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单详情");
    initBackTitle("back");
    listArray.clear();
    orderInfoDic = fnd::Value(fnd::Dictionary{});
    if (tableView) {
        tableView->setDataSource(
            std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodsOrderDetailViewController>()));
        tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodsOrderDetailViewController>()));
        auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
        footer->setBackgroundColor(ui::Color::clear());
        tableView->setTableFooterView(footer);
    }
    requestOrderDetail();
}

namespace {

road::Request orderRequest(const char* application, const std::string& orderId) {
    return road::Request(application, {{"orderId", orderId}, {"obj_loading", mall::loadingText(application)}});
}

}  // namespace

// Whatever the reply, the table shows what is held.
void GoodsOrderDetailViewController::requestOrderDetail() {
    road::send(*this, orderRequest(mall::kOrderDetail, orderId), [this](const road::Reply& reply) {
        // Only a reply with a payload replaces what is held; after a failure the former rows,
        // header and button stay.
        if (const auto detail = reply.payload()) {
            listArray.clear();
            if (const fnd::Array* items = (*detail)["data"].array()) {
                 for (const fnd::Value& item : *items) {
                     // Entries that are not dictionaries are dropped, so a row can be read by key:
                     // a dictionary, a null and a dictionary give two rows.
                     if (item.isDictionary()) listArray.push_back(item);
                 }
            }
            const fnd::Value& info = (*detail)["orderinfo"][0];
            // The first order record, or an empty dictionary when it is absent or of another kind.
            // It is set before the next two calls because both the button and the header depend on
            // it.
            orderInfoDic = info.isDictionary() ? info : fnd::Value(fnd::Dictionary{});
            // Status 2 offers a buyer the actions; any other status takes the button away. On a
            // seller's screen the button is not touched, so none appears.
            if (!isSeller) showRightBarButtonItem(orderInfoDic["orderstatus"].intValue() == 2);
            initHeaderView();
        }
        if (tableView) tableView->reloadData();
    });
}

void GoodsOrderDetailViewController::requestOrderCancel() {
    road::send(*this, orderRequest(mall::kOrderUpdate, orderId), [this](const road::Reply& reply) {
        const bool cancelled = reply.payload().has_value();
        if (tableView) tableView->reloadData();
        if (!cancelled) return;
        // Reached only after a reply with a payload; otherwise the screen stays open. The order
        // list asks for its rows again when it appears, so going back also refreshes the cancelled
        // order. The message call below carries the success text.
        if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
        showErrorMsg("取消成功");
    });
}

void GoodsOrderDetailViewController::showRightBarButtonItem(bool shows) {
    navigationItem()->setRightBarButtonItem(
        shows ? fnd::make<ZkBarButtonItem>("操作", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction")
              : nullptr);
}

void GoodsOrderDetailViewController::rightAction() {
    // The sheet's own cancel title "取消" equals neither title tested on dismissal, so choosing it
    // does nothing.
    auto sheet = fnd::make<ui::ActionSheet>("", weakSelf<GoodsOrderDetailViewController>(), std::string("取消"),
                                            std::nullopt, std::vector<std::string>{kPayNow, kCancelOrder});
    auto navigation = navigationController();
    sheet->showInView(navigation ? navigation->view() : view());
}

// The choice is recognised by its title, not its index, so the buttons can be reordered without
// touching this method.
void GoodsOrderDetailViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) {
    const std::string title = sheet.buttonTitleAtIndex(index);
    if (title == kPayNow) requestOrderPay();
    if (title == kCancelOrder) requestOrderCancel();
}

void GoodsOrderDetailViewController::requestOrderPay() {
    // The server's amount in fen, exactly; one that is no whole fen is refused by the order hand-off.
    road::pay(*this, mall::goodsPayment(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                        mall::orderFen(orderInfoDic["commoditypriceamount"]).value_or(0),
                                        orderInfoDic["sellerno"].stringValue(), orderId));
}

void GoodsOrderDetailViewController::initHeaderView() {
    if (!sellerPhoneLabel) return;
    sellerPhoneLabel->setText(isSeller ? "买家：" + orderInfoDic["buyersno"].stringValue()
                                       : "卖家：" + orderInfoDic["sellerno"].stringValue());
    orderMoneyLabel->setText(mall::orderMoneyText(orderInfoDic["commoditypriceamount"]));
    orderState(orderInfoDic["orderstatus"].stringValue());
    orderDateLabel->setText("下单时间：" + mall::orderTimeText(orderInfoDic["orderdate"].stringValue(),
                                                             orderInfoDic["ordertime"].stringValue()));
}

// Besides the image this sets the payment line, whose times come from orderInfoDic and not from
// the argument, so the dictionary must already hold the same order. Status "3" shows the time; "2"
// blanks the line.
void GoodsOrderDetailViewController::orderState(const std::string& status) {
    stateImageName = mall::orderStatusImage(status);
    if (stateLabel) stateLabel->setImage(stateImageName.empty() ? nullptr : ui::Image::named(stateImageName));
    if (!payDateLabel) return;
    payDateLabel->setText(fnd::Value(status).intValue() == 3
                              ? "支付时间：" + mall::orderTimeText(orderInfoDic["paydate"].stringValue(),
                                                                   orderInfoDic["paytime"].stringValue())
                              : "");
}

std::shared_ptr<ui::TableViewCell> GoodsOrderDetailViewController::tableViewCellForRow(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GoodsCell>(table.dequeueReusableCell(GoodsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsCell>("GoodsCell", *this);
    if (!cell || size_t(path.row) >= listArray.size()) return cell;
    const fnd::Value& item = listArray[size_t(path.row)];
    cell->setElements(item);
    cell->countLabel->setText(item["commoditycount"].stringValue() + "件");
    // Cleared first, so a reused cell does not keep the previous goods' picture when this item has
    // no address.
    cell->goodsImageView->setImage(nullptr);
    if (const auto address = mall::pictureAddress(item["commodityid"].stringValue())) {
        // The bundle image is looked up by the part after the last slash: "a/b/7.png" gives
        // "7.png". Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole
        // address serves as the name.
        setImageWithURLString(cell->goodsImageView, *address,
                              ui::Image::named(address->substr(address->rfind('/') + 1)));
    }
    return cell;
}
