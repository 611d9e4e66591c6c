/*
 * Takes a payment for a card terminal in three steps: read the PSAM number from the reader, ask
 * the server about it, then place an order when the confirm row is tapped. Each step starts from
 * the result of the one before, and the results are kept in listArray, posPhone and flag. The
 * table draws from listArray and submitAction builds the order from the same values, so what is
 * shown and what is charged have one source. A failure in the first two steps ends in an alert
 * whose dismissal pops the screen.
 */
#include "payment/PayDeviceViewController.h"

#include "app/road/Request.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/OEM.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RecordText.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/TableLayout.h"

namespace {

constexpr const char* kRequest = "QmGetPsamStatus";
// These index listArray and the rows of section 0 alike, so they must follow the order in which
// viewDidLoad fills the array.
constexpr size_t kPsamRow = 0, kBranchRow = 1, kAmountRow = 2;

// A field for which recordText yields nothing becomes empty text; an empty flag then takes the
// refusal branch in handleQmGetPsamStatus.
std::string textOf(const fnd::Value& v) { return recordText(v).value_or(""); }

}  // namespace

// The name "refreshAction" must stay equal to the action string given to the bar button in
// viewDidLoad, as the button finds its method by that text.
void PayDeviceViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<PayDeviceViewController>("PayDeviceViewController")
        .method("refreshAction", [](PayDeviceViewController& s, const fnd::Arguments&) { s.refreshAction(); })
        .method("submitAction", [](PayDeviceViewController& s, const fnd::Arguments&) { s.submitAction(); });
    // The builder receives a plain fnd::Object. With an owner of another class the cast gives null
    // and the table outlet is not set, which is why the code below tests tableView before using
    // it.
    ui::LayoutRegistry::add("PayDeviceViewController", [](fnd::Object& owner) {
        return reader_layout::fullScreenTable(ui::TableViewStyle::Grouped, [&owner](std::shared_ptr<ui::TableView> table) {
            if (auto* screen = dynamic_cast<PayDeviceViewController*>(&owner)) screen->tableView = std::move(table);
        });
    });
}

fnd::Value PayDeviceViewController::mutableDictionary(const std::string& title, const std::string& content) {
    return fnd::Value{{"title", title}, {"content", content}};
}

void PayDeviceViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("终端收款");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("付款", ui::BarButtonItemStyle::Plain, sharedSelf(), "refreshAction"));
    // Filled before the table gets its data source and before the first read starts, because the
    // row count, the cells and setContent all index these three rows.
    listArray = {mutableDictionary("设备号", ""), mutableDictionary("设备来源", "未知"), mutableDictionary("应付金额", "")};
    if (tableView) {
        auto footer = ui::makeView<ui::View>(ui::Rect());
        footer->setBackgroundColor(ui::Color::clear());
        tableView->setTableFooterView(footer);
        // The screen owns the table, so the table gets weak references back; strong ones would
        // form a cycle and keep both alive.
        tableView->setDataSource(weakSelf<PayDeviceViewController>());
        tableView->setDelegate(weakSelf<PayDeviceViewController>());
    }
    refreshAction();
}

// Rebuilds the whole row with its old title, so a caller can change the content but not the
// caption.
void PayDeviceViewController::setContent(size_t row, std::string content) {
    listArray.at(row) = mutableDictionary(listArray.at(row)["title"].stringValue(), std::move(content));
}

// Runs once on load and again from the bar button. The callbacks hold the screen weakly, so a slow
// reader does not keep a closed screen alive.
void PayDeviceViewController::refreshAction() {
    MsgHelp::defaultMsgHelp()->startHUDmessage("请稍等...");
    std::weak_ptr<PayDeviceViewController> self = weakSelf<PayDeviceViewController>();
    // The reader may answer on its own thread; the screen takes the answer on the main thread.
    QmPOSManager::sharedQmPOSManager()->getPsamNumber([self](const std::string& psam, bool failed) {
        // The text is captured by value: the callback's reference may no longer be valid when the
        // main queue gets to this block.
        fnd::DispatchQueue::main().async([self, psam, failed] {
            auto screen = self.lock();
            // Stopped before the test for a closed screen, otherwise the waiting message would
            // stay up after the user had left.
            MsgHelp::defaultMsgHelp()->stopHUDmessage();
            if (!screen) return;
            if (failed) {
                // On failure the first callback argument holds the message to show, not a PSAM
                // number.
                screen->alertAndLeave(psam);
                return;
            }
            // Stored first, because requestPSAMCheck takes the number from this row and not from a
            // parameter.
            screen->setContent(kPsamRow, psam);
            screen->requestPSAMCheck();
        });
    });
}

void PayDeviceViewController::requestPSAMCheck() {
    // A refusal leaves the screen through an alert.
    const auto check = road::ReplyCheck(kRequest).sink({road::ReplyCheck::Layer::RespCode},
                                                       [this](const std::string& message) { alertAndLeave(message); });
    road::send(*this,
               road::Request(kRequest, fnd::Dictionary{{"psamid", listArray.at(kPsamRow)["content"].stringValue()},
                                                       {"obj_loading", "请稍等..."}})
                   .check(check),
               road::OnPayload([this](const fnd::Value& reply) { handleQmGetPsamStatus(*reply.dictionary()); }));
}

// The flag is tested before anything is stored, so a refused terminal leaves the rows, posPhone
// and flag as they were. The amount arrives under "termDevType2" and is kept as the server's text;
// "branchremark" becomes posPhone and later the order description.
void PayDeviceViewController::handleQmGetPsamStatus(const fnd::Dictionary& reply) {
    const std::string terminalFlag = textOf(reply["flag"]);
    if (terminalFlag != "1" && terminalFlag != "3") {
        alertAndLeave(textOf(reply["describe"]));
        return;
    }
    setContent(kBranchRow, textOf(reply["branchname"]));
    setContent(kAmountRow, textOf(reply["termDevType2"]));
    posPhone = textOf(reply["branchremark"]);
    // The section counts depend on the PSAM row, so the table has to ask for them again before the
    // details and the confirm row can appear.
    if (tableView) tableView->reloadData();
    // Only "1" and "3" get this far, so everything that is not "1" is 3.
    flag = terminalFlag == "1" ? 1 : 3;
}

// Only shows the message. The screen is popped later, when the alert calls back on dismissal, so
// code after a call still runs and callers return at once where they must not go on.
void PayDeviceViewController::alertAndLeave(const std::string& message) {
    fnd::make<ui::AlertView>("提示", message, weakSelf<PayDeviceViewController>(), std::string("确定"))->show();
}

// The button index can be ignored: the alert made here has a single button, and dismissing it
// means leaving.
void PayDeviceViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Parses the raw text of the amount row again instead of the formatted cell text; if no exact
// amount comes out, an error is shown and no order is made.
void PayDeviceViewController::submitAction() {
    // The server's amount in fen is charged as it stands, or not at all.
    const auto fen = Money::exactFen(listArray.at(kAmountRow)["content"].stringValue(), true);
    if (!fen) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    road::pay(*this, terminalOrder(flag, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), *fen,
                                   posPhone));
}

// Works from its arguments alone; the flag parameter hides the member of the same name. For
// example, flag 3 gives merchant "0011000001" with a pay note and no afterApproval, while flag 1
// gives "0009000001" with afterApproval and no note.
road::OrderForm PayDeviceViewController::terminalOrder(int flag, const std::string& mobileNo, Money::Fen fen,
                                                       const std::string& posPhone) {
    road::OrderForm form;
    form.merchantId = flag == 1 ? "0009000001" : "0011000001";
    form.merchantName = "终端收款";
    form.mobileNo = mobileNo;
    form.productId = "0000000000";
    form.amount = fen;
    form.orderDesc = posPhone;
    form.orderRemark = "终端收款";
    form.needHandsign = false;
    form.orderType = 1;
    form.payWays = {road::kAccountWay, road::kCardWay};
    if (flag == 1) {
        // The edition that counts its terminal collections refreshes its count after each approval.
        form.afterApproval = [](const fnd::Dictionary&, ui::ViewController&) {
            if (OEM::valueFor("englishName").stringValue() == "velkorune") ModelUserInfo::getTerminalReceipted();
            return false;
        };
    } else {
        form.payNote = "注：" + fnd::Bundle::infoValue("CFBundleDisplayName").stringValue() +
                       "终端至付款开通T+90天止，便民缴费刷满30万的用户可享有300元的现金返还奖励。";
    }
    return form;
}

// Until the PSAM text is exactly 16 UTF-16 units long both sections are empty, so there is no
// confirm row to tap. With 16 units, section 0 has three rows and section 1 has one.
int PayDeviceViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (fnd::text::utf16Length(listArray.at(kPsamRow)["content"].stringValue()) != kPsamLength) return 0;
    return section == 0 ? int(listArray.size()) : 1;
}

std::optional<double> PayDeviceViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 1 ? 44 : 0;
}

// The confirm row and the detail rows use separate reuse identifiers. The red background and
// centred white text are not reset for detail rows, so a shared identifier could carry them over.
std::shared_ptr<ui::TableViewCell> PayDeviceViewController::tableViewCellForRow(ui::TableView& table,
                                                                               ui::IndexPath path) {
    if (path.section == 1) {
        auto cell = table.dequeueReusableCell("submitBtn");
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "submitBtn");
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->contentView()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        cell->textLabel()->setText("确 定");
        cell->textLabel()->setTextColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    auto cell = table.dequeueReusableCell("cellId");
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "cellId");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->accessoryType = ui::TableViewCellAccessoryType::None;
    const fnd::Value& row = listArray.at(size_t(path.row));
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setNumberOfLines(2);
    cell->textLabel()->setText(row["title"].stringValue());
    std::string content = row["content"].stringValue();
    // Formats a copy, leaving the fen text in listArray for submitAction. A parsed amount is shown
    // in yuan; otherwise empty text gives "￥0.00元" and unparsable text "￥--元".
    if (size_t(path.row) == kAmountRow) {
        const auto fen = Money::exactFen(content, true);
        content = "￥" + (fen ? Money::yuanText(*fen) : content.empty() ? "0.00" : "--") + "元";
    }
    cell->detailTextLabel()->setText(content);
    return cell;
}

void PayDeviceViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (path.section == 1) submitAction();
}
