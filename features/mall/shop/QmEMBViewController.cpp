/*
 * Shows the user's own shop and lets goods be added or deleted and the shop be renamed. The layout
 * built in registerClass fills the view members, viewDidLoad connects them, and each appearance
 * starts requestShopData, whose answer fills listArray, the labels and the count on the add
 * button. The table reads its rows straight from listArray. Deleting and renaming never change the
 * held data themselves: their answers go to shopChanged, which asks the server for the shop again.
 * All requests leave through the local send helper, which also reloads the table after an answer.
 */
#include "features/mall/shop/QmEMBViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/road/ReplyCheck.h"
#include "common/TextLimit.h"
#include "features/mall/shop/GoodAddViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

// Sends one of the shop's requests; a reply of it goes to `onAnswer`, then the table shows what is held. An
// unreadable reply ("网络错误，请稍后重试") or another request's (its "respDesc") only shows its message. A
// replacing request takes the place of one of its kind still out.
bool send(QmEMBViewController& screen, const char* application, fnd::Dictionary fields, road::OnReply onAnswer,
          bool replacing = false) {
    // The loading text is chosen by the request's name, so callers pass only their own fields.
    fields.set("obj_loading", mall::loadingText(application));
    road::Request request(application, std::move(fields));
    if (replacing) request.replacing();
    // The callback holds the screen by reference and must therefore not run once the screen is
    // gone. The result tells whether the request was sent at all, which the rename relies on.
    return road::send(screen, std::move(request),
                      [&screen, onAnswer = std::move(onAnswer)](const road::Reply& reply) {
                          // Leaving here skips both onAnswer and the reload, so after a failed
                          // request the table keeps the rows it had.
                          if (!reply.answers()) return reply.show();
                          onAnswer(reply);
                          // The reload comes after onAnswer, because the handler may have replaced
                          // the rows the table is about to read.
                          if (screen.tableView) screen.tableView->reloadData();
                      });
}

}  // namespace

void QmEMBViewController::registerClass() {
    fnd::Registry::define<QmEMBViewController>("QmEMBViewController");
    ui::LayoutRegistry::add("QmEMBViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<QmEMBViewController*>(&owner);
        // An owner of another class gets the bare root view, since there are no members to fill.
        if (!screen) return root;
        const ui::Size size = root->bounds().size;
        screen->searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
        screen->searchBar->setPlaceholder("搜索我的商品");
        screen->shopNameLabel = ui::makeView<ui::Label>(ui::Rect(15, 50, size.width - 100, 26));
        screen->phoneLabel = ui::makeView<ui::Label>(ui::Rect(15, 78, size.width - 100, 22));
        auto rename = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 80, 52, 70, 30));
        rename->setTitle(std::string(kRenameTitle));
        rename->addAction([screen] { screen->modifyShopNameAction(); });
        screen->addBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 106, size.width - 20, 40));
        screen->addBtn->setTitle(std::string("+  共0件商品"));
        screen->addBtn->addAction([screen] { screen->addGoodsAction(); });
        // The table takes what is left below the add button, which ends at 106 + 40 = 146; on a
        // view 568 high it gets 568 - 150 = 418.
        screen->tableView = ui::makeView<ui::TableView>(ui::Rect(0, 150, size.width, size.height - 150),
                                                        ui::TableViewStyle::Plain);
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{screen->searchBar, screen->shopNameLabel,
                                                             screen->phoneLabel, rename, screen->addBtn,
                                                             screen->tableView}) {
            root->addSubview(v);
        }
        return root;
    });
}

void QmEMBViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("我的店铺");
    initBackTitle("back");
    listArray.clear();
    // The screen owns these views, so they are given only weak references back to it; strong ones
    // would form a cycle.
    if (searchBar) searchBar->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<QmEMBViewController>()));
    if (!tableView) return;
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<QmEMBViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<QmEMBViewController>()));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
}

void QmEMBViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // This also runs on the way back from the goods form or the name editor, so goods added there
    // show up without a callback.
    requestShopData();
}

// The shop asked for again (back on screen, renamed, goods deleted, searched) replaces a query still out: that
// one may have been answered before the change.
void QmEMBViewController::requestShopData() {
    const fnd::Dictionary fields{{"mobileNo", mobileNo()},
                                 {"userName", ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue()},
                                 {"flag", "1"}};
    send(*this, mall::kShopQuery, fields, [this](const road::Reply& reply) {
        // The old rows go before the payload is looked at, so an answer without one leaves an
        // empty table.
        listArray.clear();
        const auto shop = reply.payload();
        if (!shop) return;
        phoneLabel->setText((*shop)["mobile"].stringValue());
        shopNameLabel->setText((*shop)["shopname"].stringValue());
        shopId = (*shop)["shopid"].stringValue();
        if (const fnd::Array* list = (*shop)["list"].array()) {
            for (const fnd::Value& goods : *list) {
                // Entries that are no dictionaries are dropped here, so rows and the count in the
                // title both follow the kept goods: 12 of them give "+  共12件商品".
                if (goods.isDictionary()) listArray.push_back(goods);
            }
        }
        char title[64];
        std::snprintf(title, sizeof title, "+  共%d件商品", int(listArray.size()));
        addBtn->setTitle(std::string(title));
    }, /*replacing=*/true);
}

// Runs as the answer handler of both requests. A deleted row stays visible until the new query is
// answered, as nothing is removed from listArray here.
void QmEMBViewController::shopChanged(const road::Reply& reply) {
    // Goods deleted or the shop renamed: the shop is asked for again.
    if (reply.payload()) requestShopData();
}

std::shared_ptr<ui::TableViewCell> QmEMBViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GoodsCell>(table.dequeueReusableCell(GoodsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsCell>("GoodsCell", *this);
    // The index is checked against the current list; a row beyond it gets a cell without new
    // contents.
    if (cell && size_t(path.row) < listArray.size()) cell->setElements(listArray[size_t(path.row)]);
    return cell;
}

void QmEMBViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                      ui::IndexPath path) {
    if (style == ui::TableViewCellEditingStyle::Delete) deleteGoodsAtIndex(path.row);
}

void QmEMBViewController::deleteGoodsAtIndex(int row) {
    if (row < 0 || size_t(row) >= listArray.size()) return;
    // The identifier is read when the request is made, so a later reload of the list cannot change
    // which goods is deleted. The request is not a replacing one: a second deletion does not take
    // the place of the first.
    send(*this, mall::kGoodsDelete, {{"commodityid", listArray[size_t(row)]["id"].stringValue()}},
         [this](const road::Reply& reply) { shopChanged(reply); });
}

void QmEMBViewController::addGoodsAction() {
    auto form = fnd::make<GoodAddViewController>();
    // shopId comes from the shop query and is still empty if no answer has brought it.
    form->setShopId(shopId);
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}

void QmEMBViewController::modifyShopNameAction() {
    auto editor = fnd::make<TextEditViewController>();
    editor->delegate = std::weak_ptr<TextEditViewControllerDelegate>(sharedSelf<QmEMBViewController>());
    if (auto navigation = navigationController()) navigation->pushViewController(editor, true);
}

void QmEMBViewController::textEditViewController(TextEditViewController&, const std::string& text) {
    std::string bare = text;
    // The copy without spaces serves only to recognise a blank name; the limit and the request use
    // the text as typed. For "A B" the server gets "A B", while three spaces send nothing and just
    // close the editor.
    bare.erase(std::remove(bare.begin(), bare.end(), ' '), bare.end());
    if (!textlimits::kShopName.accepts(text)) {
        // Refused whole, never cut: the editor stays open with the text to shorten.
        showErrorMsg("请输入20个字以内的店铺名称");
        return;
    }
    // A blank name skips the send by short circuit. After a successful send the editor closes at
    // once, without waiting for the answer, which reaches shopChanged later.
    if (!bare.empty() && !send(*this, mall::kShopRename, {{"mobileNo", mobileNo()}, {"shopname", text}},
                               [this](const road::Reply& reply) { shopChanged(reply); })) {
        return;  // not sent (switched off, or a text no request can carry; told why): the editor stays open
    }
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QmEMBViewController::textEditViewControllerDidCancel(TextEditViewController&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QmEMBViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    requestShopData();
}

void QmEMBViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }
