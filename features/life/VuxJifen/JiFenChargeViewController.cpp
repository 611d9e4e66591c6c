/*
 * Shows a two-row form, the user's own account and an amount to type, and turns it into a payment
 * order. Loading the view fills the row data and creates one amount field that lives outside the
 * table; the second row's cell only hosts that field. Submitting reads the amount back from the
 * field itself, not from the row data, and passes a filled order form to the shared payment call.
 */
#include "features/life/VuxJifen/JiFenChargeViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kCellId = "JiFenCell";

// Read afresh on each call, so the account row shows the number as it was at loading and the order
// carries it as it is at submit.
std::string ownMobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

}  // namespace

// The bar button made in viewDidLoad names its action by the same text as the method registered
// here; change both together.
void JiFenChargeViewController::registerClass() {
    fnd::Registry::define<JiFenChargeViewController>("JiFenChargeViewController")
        .method("rightItemAction",
                [](JiFenChargeViewController& self, const fnd::Arguments&) { self.rightItemAction(); });
}

void JiFenChargeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("积分充值");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("提交", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightItemAction"));
    // Order matters: the cell code treats row 0 as the account and any other row as the amount.
    listArray = {fnd::Value{{"title", "账号"}, {"content", ownMobileNo()}},
                 fnd::Value{{"title", "充值金额"}, {"content", ""}}};
    amountField = ui::makeView<MoneyTextField>(ui::Rect(0, 0, 160, 30));
    amountField->setMaxNumber("10000");
    amountField->setTextAlignment(ui::TextAlignment::Right);
    amountField->setKeyboardType(ui::KeyboardType::NumberPad);
    amountField->setPlaceholder("请输入充值金额");
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    // The controller owns the table, so the table gets only weak handles back; strong ones would
    // form a cycle.
    tableView->setDataSource(weakSelf<JiFenChargeViewController>());
    tableView->setDelegate(weakSelf<JiFenChargeViewController>());
    view()->addSubview(tableView);
    tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> JiFenChargeViewController::tableViewCellForRow(ui::TableView& table,
                                                                                 ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    const fnd::Value& row = listArray.at(size_t(path.row));
    cell->textLabel()->setText(road::textAt(row, {"title"}));
    // Both branches set the detail text and the accessory view, because a reused cell may still
    // carry those of the other row.
    if (path.row == 0) {
        cell->detailTextLabel()->setText(road::textAt(row, {"content"}));
        cell->setAccessoryView(nullptr);
    } else {
        cell->detailTextLabel()->setText("");
        cell->setAccessoryView(amountField);
    }
    return cell;
}

void JiFenChargeViewController::rightItemAction() {
    endFormEditing();  // the amount shows what is charged, rounded half up to the fen
    const int64_t fen = amountField->money();
    if (fen < 1) {
        showErrorMsg("请输入充值金额");
        return;
    }
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ownMobileNo();
    form.merchantName = "积分充值";
    form.merchantId = kMerchantId;
    // In fen, so 12.50 yuan is passed as 1250.
    form.amount = fen;
    form.orderDesc = ownMobileNo();
    form.orderRemark = "积分充值";
    form.needHandsign = false;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
