#include "features/mall/shop/QmEMBViewController.h"

#include <algorithm>
#include <cstdio>

#include "features/kit/ReplyCheck.h"
#include "features/mall/shop/GoodAddViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace {

std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

bool send(const std::shared_ptr<fnd::Object>& screen, const char* application, fnd::Dictionary fields) {
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(application))) return false;
    fields.set("application", application);
    fields.set("obj_loading", mall::loadingText(application));
    PyConn::AsyncRequest(screen, AppDelegateServices::apiURLString(), fields);
    return true;
}

}  // namespace

void QmEMBViewController::registerClass() {
    using A = const fnd::Arguments&;
    fnd::Registry::define<QmEMBViewController>("QmEMBViewController")
        .method("addGoodsAction", [](QmEMBViewController& s, A) { s.addGoodsAction(); })
        .method("modifyShopNameAction:", [](QmEMBViewController& s, A) { s.modifyShopNameAction(); });
    ui::LayoutRegistry::add("QmEMBViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<QmEMBViewController*>(&owner);
        if (!screen) return root;
        const auto self = owner.shared_from_this();
        const ui::Size size = root->bounds().size;
        screen->searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, 44));
        screen->searchBar->setPlaceholder("搜索我的商品");
        screen->shopNameLabel = ui::makeView<ui::Label>(ui::Rect(15, 50, size.width - 100, 26));
        screen->phoneLabel = ui::makeView<ui::Label>(ui::Rect(15, 78, size.width - 100, 22));
        auto rename = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 80, 52, 70, 30));
        rename->setTitle(std::string(kRenameTitle));
        rename->addTarget(self, "modifyShopNameAction:", ui::ControlEventTouchUpInside);
        screen->addBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 106, size.width - 20, 40));
        screen->addBtn->setTitle(std::string("+  共0件商品"));
        screen->addBtn->addTarget(self, "addGoodsAction", ui::ControlEventTouchUpInside);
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
    requestShopData();
}

void QmEMBViewController::requestShopData() {
    send(sharedSelf(), mall::kShopQuery,
         fnd::Dictionary{{"mobileNo", mobileNo()},
                         {"userName", ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue()},
                         {"flag", "1"}});
}

void QmEMBViewController::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    static const std::vector<kit::ReplyCheck> checks{kit::ReplyCheck(mall::kShopQuery),
                                                     kit::ReplyCheck(mall::kGoodsDelete),
                                                     kit::ReplyCheck(mall::kShopRename)};
    const auto reply = parseRequest(*request);
    const kit::ReplyCheck& check = kit::checkFor(checks, reply);
    if (!check.answers(reply)) {
        // Unreadable ("网络错误，请稍后重试") or another request's reply (its "respDesc").
        (void)check.check(reply);
        return;
    }
    if (check.application() == mall::kShopQuery) {
        listArray.clear();
        if (const auto shop = check.check(reply)) {
            phoneLabel->setText((*shop)["mobile"].stringValue());
            shopNameLabel->setText((*shop)["shopname"].stringValue());
            shopId = (*shop)["shopid"].stringValue();
            if (const fnd::Array* list = (*shop)["list"].array()) {
                for (const fnd::Value& goods : *list) {
                    if (goods.isDictionary()) listArray.push_back(goods);
                }
            }
            char title[64];
            std::snprintf(title, sizeof title, "+  共%d件商品", int(listArray.size()));
            addBtn->setTitle(std::string(title));
        }
    } else if (check.check(reply)) {
        // Goods deleted or the shop renamed: the shop is asked for again.
        requestShopData();
    }
    if (tableView) tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> QmEMBViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GoodsCell>(table.dequeueReusableCell(GoodsCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsCell>("GoodsCell", *this);
    if (cell && size_t(path.row) < listArray.size()) cell->setElements(listArray[size_t(path.row)]);
    return cell;
}

void QmEMBViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                      ui::IndexPath path) {
    if (style == ui::TableViewCellEditingStyle::Delete) deleteGoodsAtIndex(path.row);
}

void QmEMBViewController::deleteGoodsAtIndex(int row) {
    if (row < 0 || size_t(row) >= listArray.size()) return;
    send(sharedSelf(), mall::kGoodsDelete,
         fnd::Dictionary{{"commodityid", listArray[size_t(row)]["id"].stringValue()}});
}

void QmEMBViewController::addGoodsAction() {
    auto form = fnd::make<GoodAddViewController>();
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
    bare.erase(std::remove(bare.begin(), bare.end(), ' '), bare.end());
    if (!bare.empty() && !send(sharedSelf(), mall::kShopRename,
                               fnd::Dictionary{{"mobileNo", mobileNo()}, {"shopname", text}})) {
        return;  // switched off: the editor stays open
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
