/*
 * Shows the violations handed over by the query form and turns a tapped one into a payment. The
 * tap sends the stored query fields plus the violation's code to the server, the reply's
 * "orderInfo" becomes an order form, and that form goes to road::pay(). listArray and argDic have
 * to be set before the screen is pushed: the first feeds the table and the second every order
 * request.
 */
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListCell.h"
#include "platform/foundation/Registry.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kCellId = "TrafficListCell";

const road::ReplyCheck& insertCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(TrafficListViewController::kInsertOrder)
                                             .status({"resultBean", "RESULT"}, "0000", {"resultBean", "ERROR_MSG"});
    return check;
}

}  // namespace

std::optional<road::OrderForm> TrafficListViewController::fineOrder(const fnd::Value& orderInfo) {
    // Charged as the server states it, in yuan: nothing for no amount or a fraction of a fen.
    const auto text = Money::textOf(orderInfo["orderAmt"]);
    const auto fen = text ? Money::exactFen(*text) : std::nullopt;
    // No text, no exact amount and an amount that cannot be charged all end here, before any form
    // is built, so a form always carries a checked amount.
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    road::OrderForm form;
    form.merchantId = kMerchantId;
    form.merchantName = "交罚缴费";
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.amount = *fen;
    // The server's order ID travels in the description, which ties the payment to the order just
    // placed there.
    form.orderDesc = road::textAt(orderInfo, {"orderId"});
    form.orderRemark = "交罚缴费";
    form.needHandsign = false;
    // Offers payment by card and by account.
    form.payWays = {road::kCardWay, road::kAccountWay};
    return form;
}

void TrafficListViewController::registerClass() {
    fnd::Registry::define<TrafficListViewController>("TrafficListViewController");
}

void TrafficListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("违章记录");
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrafficListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrafficListViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> TrafficListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                 ui::IndexPath path) {
    // Dequeuing returns the base cell type. The cast gives null when there was no cell to reuse,
    // and a new one is made under the same identifier.
    auto cell = std::dynamic_pointer_cast<TrafficListCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<TrafficListCell>(kCellId);
    cell->setItemInfo(listArray.at(size_t(path.row)));
    return cell;
}

std::optional<double> TrafficListViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    // Fixed, because the cell lays out its six labels at fixed positions whatever their text.
    return TrafficListCell::kHeight;
}

void TrafficListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, false);
    // The bounds check keeps a tap on a row no longer in the list from reading past its end.
    if (size_t(path.row) < listArray.size()) requestInsertOrder(listArray[size_t(path.row)]);
}

void TrafficListViewController::requestInsertOrder(const fnd::Value& record) {
    // The code is copied into the function, which therefore does not depend on the record, a
    // reference into listArray, still being there when it runs.
    const auto fill = [this, code = road::textAt(record, {"secondaryUnicode"})]() -> std::optional<fnd::Dictionary> {
        // The server orders a violation by this code; one without it cannot be paid.
        if (code.empty()) {
            showErrorMsg("该违章暂不支持缴费");
            return std::nullopt;
        }
        // Works on a copy, so argDic keeps the plain query fields and one tap's code does not leak
        // into the next request.
        fnd::Dictionary fields = argDic;
        fields.set("application", kInsertOrder);
        // The record names this value "secondaryUnicode", the request "secondaryUniqueCode".
        fields.set("secondaryUniqueCode", code);
        fields.set("obj_loading", "请稍等...");
        return fields;
    };
    road::send(*this, road::Request(kInsertOrder).fill(fill).check(insertCheck()), [this](const fnd::Value& reply) {
        // The amount comes from the order reply, not from the fine shown in the tapped row.
        // Without a usable amount the user gets a message and payment does not start.
        const auto form = fineOrder(reply["resultBean"]["orderInfo"]);
        if (!form) {
            showErrorMsg(ModelQmOrder::kAmountRefused);
            return;
        }
        road::pay(*this, *form);
    });
}
