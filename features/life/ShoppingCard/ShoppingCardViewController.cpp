/*
 * Loads the products of the stored card kind into a table and hands the tapped one to the purchase
 * form. Loading the view sets up the table and sends the request; the reply refills the product
 * array and reloads the table. The array is shared by the reply handler and the table callbacks,
 * with the row number as its index, so each change to it must be followed by a reload.
 */
#include "features/life/ShoppingCard/ShoppingCardViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kProducts = "OFKMDetailProduct";

// Here success is "1" under "retcode", with the message in "err_msg"; the order query of the same
// cards uses other field names and another code.
const road::ReplyCheck& productsCheck() {
    static const road::ReplyCheck check = road::ReplyCheck::jsonInData(kProducts, road::ReplyCheck::DataShape::Object)
                                             .status({"retcode"}, "1", {"err_msg"});
    return check;
}

}  // namespace

void ShoppingCardViewController::registerClass() {
    fnd::Registry::define<ShoppingCardViewController>("ShoppingCardViewController");
}

void ShoppingCardViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    products.clear();
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The screen owns the table, so the table gets weak references back; strong ones would keep
    // both alive in a cycle.
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<ShoppingCardViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<ShoppingCardViewController>()));
    view()->addSubview(tableView);
    requestProducts();
}

void ShoppingCardViewController::requestProducts() {
    fnd::Dictionary params;
    // The fields end at the first missing value: a card name without a type code sends no card id.
    if (const auto code = shoppingcard::storedTypeCode(*this)) {
        params.set("cardid", *code);
        // Set inside the same branch, so a request without a card id also goes out without the
        // loading text. The request is sent in either case.
        params.set("obj_loading", "提交请求中,请稍等...");
    }
    road::send(*this, road::Request(kProducts, params).check(productsCheck()).unswitched(),
               [this](const fnd::Value& payload) {
                   // Emptied first, so a repeated request replaces the rows instead of adding to
                   // them.
                   products.clear();
                   if (const fnd::Array* rows = payload["ret_cardinfos"].array()) {
                       for (const fnd::Value& row : *rows) {
                           if (row.isDictionary()) products.push_back(row);
                       }
                   }
                   // Covers a missing array, an empty one and one without a single dictionary. The
                   // reload still follows, so old rows disappear from the table.
                   if (products.empty()) {
                       showErrorMsg("暂无购物卡");
                   }
                   tableView->reloadData();
               });
}

int ShoppingCardViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(products.size()); }

std::shared_ptr<ui::TableViewCell> ShoppingCardViewController::tableViewCellForRow(ui::TableView& table,
                                                                                   ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    // A cell is made only when the table has none to reuse; both texts are set below in either
    // case, so nothing of an earlier product remains.
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    const fnd::Value& product = products.at(size_t(path.row));
    cell->textLabel()->setText(product["cardname"].stringValue());
    cell->detailTextLabel()->setText(product["amounts"].stringValue());
    return cell;
}

void ShoppingCardViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // A row beyond the array opens no form, but its selection is still cleared below.
    if (size_t(path.row) < products.size()) {
        auto form = fnd::make<ShoppingCardPayViewController>();
        // The form gets the whole product record, and gets it before it is pushed.
        form->product = products.at(size_t(path.row));
        if (auto navigation = navigationController()) navigation->pushViewController(form, true);
    }
    table.deselectRow(path, true);
}
