/*
 * Shows the user's bound credit cards in two variants that share one base. The base builds the
 * table, requests the cards, opens the repayment form for a tapped card and unbinds a deleted one;
 * the variants supply the cells and, through dressUp, the row height and navigation extras. All
 * rows come from cards, which takeReply replaces as a whole and a deletion shortens by one.
 * Replies to both the list query and the unbinding arrive in takeReply, which sorts them by the
 * name they answer to.
 */
#include "features/banking/creditcard/CreditCardLists.h"

#include "app/SHHELPView.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Utils.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/account/CreditCardCell.h"
#include "features/banking/creditcard/CreditCardAddViewController.h"
#include "features/banking/creditcard/CreditcardPaymentViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

// --- both lists ---

void CreditCardListBase::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    const ui::Size size = view()->bounds().size;
    addNewCardBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 10, size.width - 20, 40));
    addNewCardBtn->setTitle(std::string(kAdd));
    addNewCardBtn->setTitleColor(ui::Color::white());
    addNewCardBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    addNewCardBtn->layer().cornerRadius = 2;
    addNewCardBtn->addAction([this] { addNewCardClick(); });
    view()->addSubview(addNewCardBtn);
    table = ui::makeView<ui::TableView>(ui::Rect(0, 60, size.width, size.height - 60), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table->setBackgroundColor(ui::Color::clear());
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<CreditCardListBase>()));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<CreditCardListBase>()));
    view()->addSubview(table);
    // The table starts empty and stays so until takeReply brings the cards.
    cards.clear();
    // Called only after the table exists, because the overrides set its properties without a null
    // check.
    dressUp();
    sendRequest();
}

void CreditCardListBase::sendRequest() {
    road::send(*this, banking::boundCardsRequest("04", "正在查询历史卡号"),
               [this](const road::Reply& reply) { takeReply(reply.dictionary); });
}

// A reply that answers to neither list name, such as one to an unbinding, goes to otherReply. A
// missing reply still passes through the check, and whenever the check yields no list the cards on
// screen stay as they were.
void CreditCardListBase::takeReply(const std::optional<fnd::Dictionary>& reply) {
    isLoad = false;
    // The list answers under either of its names.
    static const std::vector<road::ReplyCheck> listChecks{road::ReplyCheck(kList), road::ReplyCheck(kOldList)};
    const road::ReplyCheck& check = road::checkFor(listChecks, reply);
    if (reply && !check.answers(reply)) return otherReply(*reply);
    const auto list = check.check(reply);
    if (!list) return;
    cards = banking::boundCardsOf(*list);
    // Reloading must follow the assignment, as the table draws its rows from cards.
    if (table) table->reloadData();
}

void CreditCardListBase::addNewCardClick() { showInfo(); }

void CreditCardListBase::showInfo() {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(fnd::make<CreditCardAddViewController>(), true);
    }
}

void CreditCardListBase::tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                     ui::IndexPath path) {
    // The cast to size_t turns a negative row into a huge number, so this one comparison rejects
    // rows on both sides of the range.
    if (style != ui::TableViewCellEditingStyle::Delete || size_t(path.row) >= cards.size()) return;
    // If the request cannot be sent, the row stays; only a request under way removes it.
    if (!road::send(*this, banking::unbindRequest(cards[size_t(path.row)]),
                    [this](const road::Reply& reply) { takeReply(reply.dictionary); })) {
        return;
    }
    // The row goes at once, before the server answers.
    cards.erase(cards.begin() + path.row);
    tableView.deleteRows({path}, ui::TableViewRowAnimation::Fade);
}

void CreditCardListBase::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    // A row without a card behind it is ignored, for the same reason as in the deletion above.
    if (size_t(path.row) >= cards.size()) return;
    auto payment = fnd::make<CreditcardPaymentViewController>();
    payment->setTheCreditCard(cards[size_t(path.row)]);
    if (auto navigation = navigationController()) navigation->pushViewController(payment, true);
}

// --- the list with the edit button ---

void CreditCardTableViewController::registerClass() {
    // The edit button finds its action by this name, so it must match the one passed in
    // setEditButton.
    fnd::Registry::define<CreditCardTableViewController>("CreditCardTableViewController")
        .method("editCardClick:", [](CreditCardTableViewController& s, const fnd::Arguments&) { s.editCardClick(); });
}

void CreditCardTableViewController::dressUp() {
    table->rowHeight = kRowHeight;
    table->setTableFooterView(SHHELPView::initWithFrame(ui::Rect(10, 20, 300, 0), "CreditCardPayment.PaymentInfo", true));
    setEditButton("编辑");
}

void CreditCardTableViewController::setEditButton(const char* title) {
    // Puts in a fresh button on each change of title instead of renaming the old one.
    navigationItem()->setRightBarButtonItem(
        Utils::rightAddButtonItemWithTitle(title, sharedSelf(), "editCardClick:"));
}

void CreditCardTableViewController::viewWillAppear(bool animated) {
    CreditCardListBase::viewWillAppear(animated);
    // Coming back from the repayment form, the tapped row is still selected; it is released here
    // and the rows are redrawn. Without a table there is nothing to refresh.
    if (!table) return;
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRow(*selected, animated);
    table->reloadData();
}

void CreditCardTableViewController::editCardClick() {
    // The state is read before the switch, and the title names what the next tap does: "完成" while
    // editing, "编辑" otherwise.
    const bool editing = table->isEditing();
    table->setEditing(!editing, true);
    setEditButton(editing ? "编辑" : "完成");
}

std::shared_ptr<ui::TableViewCell> CreditCardTableViewController::tableViewCellForRow(ui::TableView& tableView,
                                                                                     ui::IndexPath path) {
    // Takes a used cell if there is one, else loads the layout, else falls back to a plain cell,
    // so the table gets a cell even when the layout is unavailable.
    auto cell = std::dynamic_pointer_cast<JXCardCell>(tableView.dequeueReusableCell("Cell"));
    if (!cell) cell = ui::LayoutRegistry::loadAs<JXCardCell>("JXCardCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // A cell fresh from the layout needs this identifier to be found by the dequeue above later
    // on.
    cell->setReuseIdentifier("Cell");
    if (size_t(path.row) < cards.size()) cell->setcardInfo(cards[size_t(path.row)]);
    return cell;
}

// --- the list with the help button ---

void CreditCardListViewController::registerClass() {
    // No methods are registered, as this variant sets up no control here that calls back by name.
    fnd::Registry::define<CreditCardListViewController>("CreditCardListViewController");
}

void CreditCardListViewController::dressUp() {
    table->rowHeight = kRowHeight;
    initHelp(std::string("credit_refund"));
}

void CreditCardListViewController::otherReply(const fnd::Dictionary& reply) {
    // Unlike a list reply, an unbinding carries no cards to show, so a successful one leads to a
    // new query; one that fails the check leaves the list alone.
    if (road::ReplyCheck(kUnbind).check(reply)) queryBankList();
}

std::shared_ptr<ui::TableViewCell> CreditCardListViewController::tableViewCellForRow(ui::TableView& tableView,
                                                                                    ui::IndexPath path) {
    // Same three steps as in the other list, with a different cell class and layout. A row past
    // the end of cards gets its cell without new card data.
    auto cell = std::dynamic_pointer_cast<CreditCardCell>(tableView.dequeueReusableCell("Cell"));
    if (!cell) cell = ui::LayoutRegistry::loadAs<CreditCardCell>("CreditCardCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    cell->setReuseIdentifier("Cell");
    if (size_t(path.row) < cards.size()) cell->setcardInfo(cards[size_t(path.row)]);
    return cell;
}
