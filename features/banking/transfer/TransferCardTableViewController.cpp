/*
 * Loading wires the table to this screen and then asks the server for the bound cards; the reply
 * replaces tableData as a whole, and the row callbacks index that one vector. Deleting a row sends
 * the unbind, shortens the vector and the table together, then fetches the list again once a reply
 * comes. Tapping a row or the add button creates the next screen and fills it in before pushing
 * it, since viewType has to be in place when that screen loads.
 */
#include "features/banking/transfer/TransferCardTableViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/account/CreditCardCell.h"
#include "features/banking/transfer/TransferCardAddViewController.h"
#include "features/banking/transfer/TransferViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// Builds the view tree and stores its parts in the screen's own fields, which is how the methods
// below reach them. An owner of another class gets only the bare root.
ui::ViewPtr payeeListLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    auto* screen = dynamic_cast<TransferCardTableViewController*>(&owner);
    if (!screen) return root;
    const ui::Size size = root->bounds().size;
    // The lowest 60 points are kept for the add button: on a view 568 high the list covers 0 to
    // 508 and the button strip starts at 508.
    screen->scrollView = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, size.width, size.height - 60));
    screen->scrollView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(screen->scrollView);
    screen->tblView = ui::makeView<ui::TableView>(screen->scrollView->bounds(), ui::TableViewStyle::Plain);
    screen->tblView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    screen->scrollView->addSubview(screen->tblView);
    screen->buttomScrollView = ui::makeView<ui::ScrollView>(ui::Rect(0, size.height - 60, size.width, 60));
    screen->buttomScrollView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    root->addSubview(screen->buttomScrollView);
    screen->addNewCardBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 10, size.width - 20, 40));
    screen->addNewCardBtn->setTitle(std::string(TransferCardTableViewController::kAdd));
    screen->addNewCardBtn->setTitleColor(ui::Color::white());
    screen->addNewCardBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    screen->addNewCardBtn->layer().cornerRadius = 2;
    // The screen holds this button, so a shared pointer captured here would make the two keep each
    // other alive.
    screen->addNewCardBtn->addAction([screen] { screen->addNewCardClick(); });
    screen->buttomScrollView->addSubview(screen->addNewCardBtn);
    return root;
}

}  // namespace

void TransferCardTableViewController::registerClass() {
    fnd::Registry::define<TransferCardTableViewController>("TransferCardTableViewController")
        .method("setMenuItem:", [](TransferCardTableViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.setMenuItem(a.at(0));
        })
        .method("refresh", [](TransferCardTableViewController& s, const fnd::Arguments&) { s.refresh(); });
    ui::LayoutRegistry::add("TransferCardTableViewController", payeeListLayout);
}

// Has to run before the view loads, because viewDidLoad picks the help topic from viewType. A
// later call changes only what is handed to screens opened afterwards.
void TransferCardTableViewController::setMenuItem(const fnd::Value& entry) {
    viewType = int(entry["viewType"].intValue());
}

void TransferCardTableViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("收款账户列表");
    initHelp(std::string(viewType == 1 ? "transfer" : "superTransfer"));
    initBackTitle("back");
    tableData.clear();
    if (tblView) {
        tblView->setBackgroundView(nullptr);
        tblView->setBackgroundColor(ui::Color::clear());
        tblView->rowHeight = kRowHeight;
        // The table gets weak references because the screen already owns the table; strong ones
        // would form a cycle.
        tblView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TransferCardTableViewController>()));
        tblView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TransferCardTableViewController>()));
    }
    // Sent last, so the table has its data source before a reply can reload it.
    sendRequest();
}

void TransferCardTableViewController::sendRequest() {
    road::send(*this, banking::boundCardsRequest("02", "正在查询历史卡号"),
               [this](const fnd::Value& reply) { handleList(reply); });
}

// Replaces the rows instead of adding to them, so repeated requests give no duplicates. A payee
// deleted here returns if the server still lists it.
void TransferCardTableViewController::handleList(const fnd::Value& reply) {
    tableData = banking::boundCardsOf(reply);
    if (tblView) tblView->reloadData();
}

std::shared_ptr<ui::TableViewCell> TransferCardTableViewController::tableViewCellForRow(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    return CreditCardCell::rowOf(table, *this, tableData, path);
}

void TransferCardTableViewController::tableViewCommitEditingStyle(ui::TableView& table,
                                                                  ui::TableViewCellEditingStyle style,
                                                                  ui::IndexPath path) {
    // The cast also turns a negative row into a huge number, so this single test covers both ends
    // of the range.
    if (style != ui::TableViewCellEditingStyle::Delete || size_t(path.row) >= tableData.size()) return;
    // A refused unbind leaves the payee off the screen until the next list.
    const auto unbound = [this](const fnd::Value&) { sendRequest(); };
    // The request is built from the record while it is still in the vector. If sending returns
    // false, the row and its data stay untouched.
    if (!road::send(*this, banking::unbindRequest(tableData[size_t(path.row)]), unbound)) return;
    // The row goes at once, before the server answers.
    tableData.erase(tableData.begin() + path.row);
    // The row count comes from tableData, so the record must be erased before the table is told to
    // drop the row.
    table.deleteRows({path}, ui::TableViewRowAnimation::Fade);
}

void TransferCardTableViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    if (size_t(path.row) >= tableData.size()) return;
    auto transfer = fnd::make<TransferViewController>();
    // The form's view may not exist yet; the form keeps the record and fills its fields when it
    // loads.
    transfer->setTheBankCard(tableData[size_t(path.row)]);
    transfer->setViewType(viewType);
    if (auto navigation = navigationController()) navigation->pushViewController(transfer, true);
    table.deselectRow(path, true);
}

void TransferCardTableViewController::addNewCardClick() { showInfo(); }

void TransferCardTableViewController::showInfo() {
    auto form = fnd::make<TransferCardAddViewController>();
    form->setViewType(viewType);
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}
