/*
 * Fetches the cards of one purchase and lists them in a table. The key given through setProduct
 * identifies the purchase and must be set before the view loads, since viewDidLoad ends by sending
 * the request. The reply replaces the cards field, from which the table's row count and cells are
 * drawn, so every change to it is followed by a reload. The same key also decides where the back
 * button leads.
 */
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kDetail = "OFKMOrderDetailInfo";

// Built on the first call and shared by later requests. It expects a JSON object in the reply's
// data with "00" under "code", and names "msg" as the field of the message.
const road::ReplyCheck& detailCheck() {
    static const road::ReplyCheck check =
        road::ReplyCheck::jsonInData(kDetail, road::ReplyCheck::DataShape::Object).status({"code"}, "00", {"msg"});
    return check;
}

}  // namespace

void ShoppingCardRecordDetailViewController::registerClass() {
    fnd::Registry::define<ShoppingCardRecordDetailViewController>("ShoppingCardRecordDetailViewController")
        .method("setProduct:", [](ShoppingCardRecordDetailViewController& self, const fnd::Arguments& a) {
            self.setProduct(a.at(0));
        });
}

void ShoppingCardRecordDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(
        std::weak_ptr<ui::TableViewDataSource>(sharedSelf<ShoppingCardRecordDetailViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<ShoppingCardRecordDetailViewController>()));
    view()->addSubview(tableView);
    // The request comes last because its callback reloads tableView, which has to exist by then.
    requestDetail();
}

void ShoppingCardRecordDetailViewController::viewDidDisappear(bool animated) {
    VarnelViewController::viewDidDisappear(animated);
    // The passwords stay on screen only while it is shown.
    if (!navigationController()) {
        // No navigation controller means the screen has left the stack. When another screen merely
        // covers it the cards stay, as viewDidLoad, which requests them, does not run again on
        // return.
        cards.clear();
        // The reload brings the table in line with the emptied list and takes the shown numbers
        // and passwords out of its rows.
        if (tableView) tableView->reloadData();
    }
}

void ShoppingCardRecordDetailViewController::requestDetail() {
    const fnd::Value& no = product["bizTrackNo"];
    const fnd::Value& date = product["ysdate"];
    const fnd::Value& time = product["ystime"];
    // All three values are needed to name a purchase. If one is missing or not text, the table
    // stays empty without a message.
    if (!no.isText() || !date.isText() || !time.isText()) return;
    const road::Request request = road::Request(kDetail, {{"biztrackno", no.stringValue()},
                                                          {"ysdate", date.stringValue()},
                                                          {"ystime", time.stringValue()},
                                                          {"obj_loading", "提交请求中,请稍等..."}})
                                     .check(detailCheck())
                                     .unswitched();
    // The old cards go first, so a reply without a "records" array leaves an empty table. Entries
    // that are not dictionaries are skipped, which lets tableViewCellForRow look up its keys in
    // every stored row.
    road::send(*this, request, [this](const fnd::Value& detail) {
        cards.clear();
        if (const fnd::Array* rows = detail["records"].array()) {
            for (const fnd::Value& row : *rows) {
                 if (row.isDictionary()) cards.push_back(row);
            }
        }
        tableView->reloadData();
    });
}

void ShoppingCardRecordDetailViewController::gotoBackEx(const std::shared_ptr<fnd::Object>&) {
    auto navigation = navigationController();
    if (!navigation) return;
    // A key without "sign" came from the purchase list, so one step back returns there.
    // showPurchaseRecord sets "sign" after a payment, and back then skips the payment screens
    // below.
    if (product["sign"].isNil()) {
        navigation->popViewControllerAnimated(true);
    } else {
        navigation->popToRootViewControllerAnimated(true);
    }
}

int ShoppingCardRecordDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(cards.size());
}

std::shared_ptr<ui::TableViewCell> ShoppingCardRecordDetailViewController::tableViewCellForRow(ui::TableView& table,
                                                                                               ui::IndexPath path) {
    // A reused cell still holds another card's texts; both labels are set for each row, so nothing
    // of that card remains.
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) {
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    }
    const fnd::Value& card = cards.at(size_t(path.row));
    cell->textLabel()->setText("卡号:" + card["cardno"].stringValue());
    cell->detailTextLabel()->setText("密码:" + card["cardpws"].stringValue() +
                                     "    有效期:" + card["expiretime"].stringValue());
    return cell;
}
