/*
 * Lists one partner's vouchers and starts the payment of a tapped one. The menu item must be set
 * before the view loads, because loading sends the product request at once and the request needs
 * the partner code derived from the item's type. The reply fills an array that the table callbacks
 * index by row. The stored type also drives the two bar buttons, which open the order list with
 * the partner code and the help page with the partner's help key.
 */
#include "features/life/TicketBuyViewController/TicketBuyViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ZkBarButtonItem.h"
#include "common/Money.h"
#include "features/life/TicketBuyViewController/VoucherText.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kProducts = "quqigetproductno";

// A product reply succeeds with "00000" under "returnCode"; the text for the user comes from
// "returnMsg".
const road::ReplyCheck& productsCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(kProducts).status({"returnCode"}, "00000", {"returnMsg"});
    return check;
}

}  // namespace

// These methods are reached by name: other code can set the menu item without this class's header,
// and the two bar buttons name their actions as strings. A renamed method must be renamed in both
// places.
void TicketBuyViewController::registerClass() {
    fnd::Registry::define<TicketBuyViewController>("TicketBuyViewController")
        .method("setMenuItem:",
                [](TicketBuyViewController& self, const fnd::Arguments& a) { self.setMenuItem(a.at(0)); })
        .method("rightAction", [](TicketBuyViewController& self, const fnd::Arguments&) { self.rightAction(); })
        .method("helpAction", [](TicketBuyViewController& self, const fnd::Arguments&) { self.helpAction(); });
}

void TicketBuyViewController::setMenuItem(const fnd::Value& item) {
    const fnd::Value& type = item["type"];
    // A missing or null type becomes 0, the same value the member starts with.
    ticketType_ = type.isNilOrNull() ? 0 : type.intValue();
    setTitle(item["title"].stringValue());
}

// Derived anew on each call, so the code cannot fall out of step with the stored type.
std::string TicketBuyViewController::ticketType() const { return voucher::partnerCode(ticketType_); }

void TicketBuyViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    const ui::Size size = view()->bounds().size;
    tableView_ = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TicketBuyViewController>()));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TicketBuyViewController>()));
    view()->addSubview(tableView_);
    // Cleared before the request, so the table starts empty until the reply arrives.
    listArray_.clear();
    requestTickets();
    auto help = fnd::make<ZkBarButtonItem>(ui::Image::named("help@2x"), ui::BarButtonItemStyle::Plain, sharedSelf(),
                                           "helpAction");
    auto orders = fnd::make<ZkBarButtonItem>("订单", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction");
    help->setTintColor(ui::Color::white());
    orders->setTintColor(ui::Color::white());
    navigationItem()->setRightBarButtonItems({help, orders});
}

// Only the table is released; the rows stay. A reply that arrives afterwards still updates them,
// which is why the handler tests the table before reloading.
void TicketBuyViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView_.reset();
}

void TicketBuyViewController::requestTickets() {
    const std::string partner = ticketType();
    // An empty code means the type belongs to no known partner. The user sees the message, the
    // screen closes and no request is sent.
    if (partner.empty()) {
        showErrorMsg("参数有误");
        if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
        return;
    }
    const road::Request request =
        road::Request(kProducts, {{"platform", "iphone"}, {"productType", partner}, {"obj_loading", "查询中,请稍等"}})
            .check(productsCheck());
    road::send(*this, request, [this](const road::Reply& reply) {
        // Two stages: this tests whether the reply belongs to the request and can be read, and the
        // handler then checks its status code.
        if (reply.answers()) {
            handleQuqigetproductno(*reply.dictionary);
        } else {
            reply.show();  // unreadable ("网络错误，请稍后重试") or another request's reply (its "respDesc")
        }
    });
}

// Replaces the rows only when the status check yields a payload; after a refusal the earlier rows
// stay. An accepted reply without a "records" array leaves the list empty.
void TicketBuyViewController::handleQuqigetproductno(const fnd::Dictionary& reply) {
    if (auto payload = productsCheck().check(reply)) {
        const fnd::Value& records = (*payload)["records"];
        listArray_.clear();
        if (const fnd::Array* rows = records.array()) {
            for (const fnd::Value& row : *rows) {
                if (row.isDictionary()) listArray_.push_back(row);
            }
        }
    }
    if (tableView_) tableView_->reloadData();
}

void TicketBuyViewController::rightAction() {
    auto screen = ui::LayoutRegistry::createScreen("TicketOrderListViewController");
    auto navigation = navigationController();
    // Both are needed, so the tap does nothing when the screen cannot be made or there is no
    // navigation controller.
    if (!screen || !navigation) return;
    // Handed over before the push, because the order list sends its first request while its view
    // loads. It takes the partner code, not the number from the menu item.
    fnd::Registry::call(*screen, "setTicketType:", {fnd::Value(ticketType())});
    navigation->pushViewController(screen, true);
}

void TicketBuyViewController::helpAction() {
    auto screen = ui::LayoutRegistry::createScreen("InstructionViewController");
    auto navigation = navigationController();
    if (!screen || !navigation) return;
    // The help key is looked up from the stored number, unlike the order list's argument, which is
    // the partner code.
    fnd::Registry::call(*screen, "setHelpKey:", {fnd::Value(voucher::partnerHelpKey(ticketType_))});
    navigation->pushViewController(screen, true);
}

std::string TicketBuyViewController::object(const fnd::Value& record, const std::string& key) {
    return record[key].stringValue();
}

int TicketBuyViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(listArray_.size()); }

std::shared_ptr<ui::TableViewCell> TicketBuyViewController::tableViewCellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) {
        // The arrow and the missing highlight are set once per new cell and survive reuse; the
        // texts are set for each row below.
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    }
    const fnd::Value& record = listArray_.at(size_t(path.row));
    cell->textLabel()->setText(object(record, "productName"));
    cell->detailTextLabel()->setText("每张" + object(record, "unitprice") + "元");
    return cell;
}

// Fills an order for a single voucher from the tapped record and passes it to the payment
// hand-off. A row beyond the list is ignored.
void TicketBuyViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (size_t(path.row) >= listArray_.size()) return;
    const fnd::Value record = listArray_.at(size_t(path.row));
    road::OrderForm form;
    form.merchantId = "0007000001";
    form.merchantName = object(record, "productName");
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    // The price as shown is charged exactly; one that is no amount or has a fraction of a fen is refused by
    // the order hand-off.
    form.amount = Money::exactFen(object(record, "unitprice")).value_or(0);
    // The description and remark carry the product's number and type from the server, while the
    // readable name goes out as the merchant name.
    form.orderDesc = object(record, "productNo");
    form.orderRemark = object(record, "productType");
    form.payWays = {road::kCardWay, road::kAccountWay};
    road::pay(*this, form);
}
