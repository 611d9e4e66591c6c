/*
 * Looks up a shop by its seller's phone number, lists its goods and gathers the tapped ones into a
 * selection. A search checks the number, drops the earlier selection and sends the request; the
 * reply then refills the list and the shop's labels. Each tap on a row adds one piece and
 * refreshes the total in the bottom bar. The cart and order screens receive the same selection
 * object, so the total is computed again whenever this screen reappears.
 */
#include "features/mall/shop/GoodsListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/ZkBarButtonItem.h"
#include "features/mall/shop/GoodsCarListViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsOrderListViewController.h"
#include "features/mall/shop/GoodsOrderViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/StringAdditions.h"

namespace {

// Height of the bottom bar with total and buttons. The table gives up this and the search bar's
// 44: on a 480 high screen it gets 386 and the bar starts at 430.
constexpr double kBarHeight = 50;

}  // namespace

void GoodsListViewController::registerClass() {
    // The same string is given to the bar button in viewDidLoad; the two must stay equal.
    fnd::Registry::define<GoodsListViewController>("GoodsListViewController")
        .method("rightAction", [](GoodsListViewController& s, const fnd::Arguments&) { s.rightAction(); });
    ui::LayoutRegistry::add("GoodsListViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GoodsListViewController*>(&owner);
        if (!screen) return root;
        const ui::Size size = root->bounds().size;
        screen->searchBar_ = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
        screen->searchBar_->setPlaceholder(kSearchPrompt);
        screen->searchBar_->setKeyboardType(ui::KeyboardType::NumberPad);
        screen->tableView = ui::makeView<ui::TableView>(ui::Rect(0, 44, size.width, size.height - 44 - kBarHeight),
                                                        ui::TableViewStyle::Plain);
        // Not added to the root with the other views: the table receives it from
        // tableViewViewForHeaderInSection.
        screen->headerView = ui::makeView<ui::View>(ui::Rect(0, 0, size.width, 80));
        screen->shopNameLabel = ui::makeView<ui::Label>(ui::Rect(15, 10, size.width - 30, 28));
        screen->phoneLabel = ui::makeView<ui::Label>(ui::Rect(15, 44, size.width - 30, 24));
        screen->headerView->addSubview(screen->shopNameLabel);
        screen->headerView->addSubview(screen->phoneLabel);
        const double bottom = size.height - kBarHeight;
        screen->goodsCountLabel = ui::makeView<ui::Label>(ui::Rect(10, bottom + 17, 15, 15));
        screen->priceLabel = ui::makeView<ui::Label>(ui::Rect(30, bottom + 10, 150, 30));
        auto cart = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 140, bottom + 5, 60, 40));
        cart->setTitle(std::string("购物车"));
        // A plain pointer, so the button does not own the screen; in return the action must not
        // run after the screen is gone.
        cart->addAction([screen] { screen->editGoodsList(); });
        auto order = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 75, bottom + 5, 65, 40));
        order->setTitle(std::string("下单"));
        order->addAction([screen] { screen->submitAction(); });
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{screen->searchBar_, screen->tableView,
                                                             screen->goodsCountLabel, screen->priceLabel, cart, order}) {
            root->addSubview(v);
        }
        return root;
    });
}

void GoodsListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("店铺查询");
    initBackTitle("back");
    listArray.clear();
    selectDictionary->clear();
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("订单", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
    // The layout makes the table together with the labels and the search bar, so a missing table
    // means those used below are missing too.
    if (!tableView) return;
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodsListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodsListViewController>()));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    // Half of the label's 15 point side, which turns the square into a circle.
    setCornerRadius(*goodsCountLabel, 7.5);
    searchBar_->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<GoodsListViewController>()));
    searchBar_->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    searchBar_->becomeFirstResponder();
    tableView->reloadData();
    updatePriceLabel();
}

void GoodsListViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // The cart may have changed or removed goods in the shared selection while it covered this
    // screen.
    updatePriceLabel();
}

void GoodsListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    requestShopData();
    bar.resignFirstResponder();
}

// The fill step checks the number and resets the screen for the new shop; the reply handler then
// replaces the goods. The table's old rows stay until an answer arrives.
void GoodsListViewController::requestShopData() {
    // Another seller's number asks again: the shop asked for before is not shown.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::string phone = searchBar_ ? searchBar_->text() : "";
        // Checked before anything is reset, so a mistyped number leaves the selection, the labels
        // and sellerPhone as they were.
        if (!StringAdditions::isPhoneNumberString(phone)) {
            showErrorMsg("请输入正确的手机号");
            return std::nullopt;
        }
        // The chosen goods belong to the earlier shop and must not end up in an order sent with
        // the new seller's number.
        resetSelectDictionary();
        phoneLabel->setText("");
        // An empty shop name also makes the section header disappear the next time the table asks
        // for it.
        shopNameLabel->setText("");
        setTitle("");
        // Kept from the request, since the search bar's text may be edited again before the order
        // is made.
        sellerPhone = phone;
        return fnd::Dictionary{
            {"mobileNo", phone}, {"userName", ""}, {"flag", "2"}, {"obj_loading", mall::loadingText(mall::kShopQuery)}};
    };
    const road::Request request =
        road::Request(mall::kShopQuery).fill(fill).check(road::ReplyCheck::mall(mall::kShopQuery)).replacing();
    road::send(*this, request, [this](const road::Reply& reply) {
        if (reply.answers()) {
            // Emptied for a refusal as well, which leaves no goods of the earlier shop to tap.
            listArray.clear();
            if (reply.passed()) {
                 const fnd::Value& shop = reply.outcome.payload;
                 phoneLabel->setText(shop["mobile"].stringValue());
                 shopNameLabel->setText(shop["shopname"].stringValue());
                 setTitle(shop["shopname"].stringValue());
                 if (const fnd::Array* list = shop["list"].array()) {
                     for (const fnd::Value& goods : *list) {
                         // Other values are skipped because the cells and the selection read goods
                         // by key.
                         if (goods.isDictionary()) listArray.push_back(goods);
                     }
                 }
                 // Also reached when the reply has no list or its "list" is not an array.
                 if (listArray.empty()) showErrorMsg("暂无商品");
            }
            if (tableView) tableView->reloadData();
        }
        reply.show();
    });
}

std::shared_ptr<ui::TableViewCell> GoodsListViewController::tableViewCellForRow(ui::TableView& table,
                                                                               ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GoodsCell>(table.dequeueReusableCell(GoodsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsCell>("GoodsCell", *this);
    if (cell && size_t(path.row) < listArray.size()) cell->setElements(listArray[size_t(path.row)]);
    return cell;
}

std::shared_ptr<ui::View> GoodsListViewController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    // The name is empty before the first successful search and again once a new one starts, so no
    // blank header is shown.
    if (!shopNameLabel || shopNameLabel->text().empty()) return nullptr;
    return headerView;
}

void GoodsListViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    updateSelectDictionary(path.row);
}

// Adds one piece of the row's goods. The stored count is text, read as a number and written back:
// a goods not yet chosen counts as "0" and becomes "1", the next tap makes it "2".
void GoodsListViewController::updateSelectDictionary(int row) {
    if (row < 0 || size_t(row) >= listArray.size()) return;
    const fnd::Value& goods = listArray[size_t(row)];
    const int count = fnd::Value(selectDictionary->countOf(goods).value_or("0")).intValue();
    selectDictionary->set(goods, std::to_string(count + 1));
    updatePriceLabel();
}

void GoodsListViewController::resetSelectDictionary() {
    // Emptied in place rather than replaced, so screens holding this selection keep seeing the
    // same object.
    selectDictionary->clear();
    updatePriceLabel();
}

void GoodsListViewController::updatePriceLabel() {
    // The layout creates both bottom labels together, so this one check covers priceLabel too.
    if (!goodsCountLabel) return;
    const mall::Totals totals = mall::totalsOf(*selectDictionary);
    goodsCountLabel->setText(std::to_string(totals.pieces));
    priceLabel->setText(mall::orderAmountText(totals.fen));
}

void GoodsListViewController::editGoodsList() {
    auto cart = fnd::make<GoodsCarListViewController>();
    // Hands over the pointer itself; the cart's edits therefore need no callback to reach this
    // screen.
    cart->setSelectDic(selectDictionary);
    if (auto navigation = navigationController()) navigation->pushViewController(cart, true);
}

void GoodsListViewController::submitAction() {
    // An order needs at least one goods, so nothing is pushed for an empty selection.
    if (selectDictionary->empty()) {
        showErrorMsg("请选择商品");
        return;
    }
    auto order = fnd::make<GoodsOrderViewController>();
    order->selectDic = selectDictionary;
    // Fits the selection, because a new search clears the goods and sets this number in the same
    // step.
    order->sellerPhone = sellerPhone;
    if (auto navigation = navigationController()) navigation->pushViewController(order, true);
}

void GoodsListViewController::rightAction() {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(fnd::make<GoodsOrderListViewController>(), true);
    }
}
