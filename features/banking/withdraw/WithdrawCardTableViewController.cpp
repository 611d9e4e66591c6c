/*
 * Shows the bound cards from two parallel lists: tableData feeds the rows and the unbind request,
 * tableEntries holds the raw entries passed on to the amount screen. Each appearance requests the
 * list, and handleGetBankCardList2 refills both lists before reloading the table. Both must keep
 * the same length and order, since one row index is used for either. Deleting a row sends the
 * unbind first, then shortens both lists, and an accepted unbind requests the list again.
 */
#include "features/banking/withdraw/WithdrawCardTableViewController.h"

#include "app/SHHELPView.h"
#include "app/road/Request.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/account/CreditCardCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

void WithdrawCardTableViewController::registerClass() {
    fnd::Registry::define<WithdrawCardTableViewController>("WithdrawCardTableViewController");
}

void WithdrawCardTableViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("提款借记卡");
    initBackTitle("back");
    initHelp(std::string("withdraw"));
    const ui::Size size = view()->bounds().size;
    auto add = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 10, 300, 40));
    add->setTitle(std::string(kAdd));
    add->setTitleColor(ui::Color::white());
    add->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    add->layer().cornerRadius = 2;
    add->addAction([this] { addCard(); });
    view()->addSubview(add);
    // The table starts at 60, which leaves 10 points under the button (10 + 40 + 10), and gives up
    // the same 60 in height to end at the bottom edge.
    tblView = ui::makeView<ui::TableView>(ui::Rect(0, 60, size.width, size.height - 60), ui::TableViewStyle::Plain);
    tblView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tblView->setBackgroundColor(ui::Color::clear());
    tblView->setBackgroundView(nullptr);
    tblView->rowHeight = kRowHeight;
    // The screen owns the table through tblView, so the table refers back weakly; strong
    // references both ways would keep the two alive forever.
    tblView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<WithdrawCardTableViewController>()));
    tblView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<WithdrawCardTableViewController>()));
    tblView->setTableFooterView(SHHELPView::initWithFrame(ui::Rect(10, 10, 300, 0), "MobileDrawings.DrawingInfo", true));
    view()->addSubview(tblView);
    tableData.clear();
    tableEntries.clear();
    hasCard = false;
}

// Asking here and not in viewDidLoad also refreshes the list when the user comes back from the
// binding form.
void WithdrawCardTableViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    requestCardInfo();
}

// "01" is the same kind that the binding form sends as bindType.
void WithdrawCardTableViewController::requestCardInfo() {
    road::send(*this, banking::boundCardsRequest("01", "正在获取银行信息,请稍候..."),
               [this](const fnd::Value& reply) { handleGetBankCardList2(reply); });
}

// A refused unbind showed its message: the card stays off the screen until the list is asked for again.
void WithdrawCardTableViewController::handleBankCardUnBind() { requestCardInfo(); }

void WithdrawCardTableViewController::handleGetBankCardList2(const fnd::Value& reply) {
    tableData.clear();
    tableEntries.clear();
    // "numOfCard" "0" means no cards whatever the list holds; a reply without it counts as having cards.
    hasCard = !(reply["numOfCard"].isText() && reply["numOfCard"].stringValue() == "0");
    // Both lists are filled by the same call, which keeps their order equal. When hasCard is false
    // they stay empty from the clearing above, so the table shows no rows.
    if (hasCard) tableData = banking::boundCardsOf(reply, &tableEntries);
    if (tblView) tblView->reloadData();
}

std::shared_ptr<ui::TableViewCell> WithdrawCardTableViewController::tableViewCellForRow(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    return CreditCardCell::rowOf(table, *this, tableData, path);
}

ui::TableViewCellEditingStyle WithdrawCardTableViewController::tableViewEditingStyleForRow(ui::TableView&,
                                                                                         ui::IndexPath) {
    return hasCard ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

void WithdrawCardTableViewController::tableViewCommitEditingStyle(ui::TableView& table,
                                                                  ui::TableViewCellEditingStyle style,
                                                                  ui::IndexPath path) {
    // The row is compared as an unsigned value, so a negative one becomes huge and is refused
    // along with rows past the end.
    if (style != ui::TableViewCellEditingStyle::Delete || !hasCard || size_t(path.row) >= tableData.size()) return;
    // The request is built from the row while it is still in the list. When send returns false,
    // the row and both lists stay untouched.
    if (!road::send(*this, banking::unbindRequest(tableData[size_t(path.row)]),
                    [this](const fnd::Value&) { handleBankCardUnBind(); })) {
        return;
    }
    // The row goes at once, before the server answers.
    tableData.erase(tableData.begin() + path.row);
    // The raw entry goes with its card. If it stayed, a tap on a later row would pass on the wrong
    // card: after row 1 of three is deleted, the old row 2 must be at index 1 in both lists.
    tableEntries.erase(tableEntries.begin() + path.row);
    // Comes after the lists are shortened, because the table takes its row count from tableData
    // and that count must already match the removal.
    table.deleteRows({path}, ui::TableViewRowAnimation::Fade);
}

// Creates the amount screen by name and hands over the card through "setBankcard:" before pushing
// it, so the card is set by the time the screen comes up. If no such screen can be created, the
// user gets a short message and stays here.
void WithdrawCardTableViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (size_t(path.row) >= tableEntries.size()) return;
    auto amount = ui::LayoutRegistry::createScreen("WithdrawViewController");
    if (!amount) {
        showErrorMsg("即将推出");
        return;
    }
    // The amount screen reads the card from its list entry.
    if (fnd::Registry::responds(*amount, "setBankcard:")) {
        fnd::Registry::call(*amount, "setBankcard:", {tableEntries[size_t(path.row)]});
    }
    if (auto navigation = navigationController()) navigation->pushViewController(amount, true);
}

void WithdrawCardTableViewController::addCard() { pushScreen("WithdrawCardAddViewController"); }

void WithdrawCardTableViewController::pushScreen(const char* name) {
    auto screen = ui::LayoutRegistry::createScreen(name);
    if (!screen) {
        showErrorMsg("即将推出");
        return;
    }
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}
