/*
 * Shows the submitted cards in a three-section table: the cards, a button that opens the
 * submission form, and a button that goes back. Each appearance sends a query whose accepted reply
 * refills listArray, and the table reads its card rows straight from that array, so changes to it
 * are followed by reloadData. A deletion runs from the cell's callback through askDelete, the
 * alert's answer and deleteCard to cardDeleted, which drops the row once the server has agreed.
 * The row number travels as the alert's tag, and from deleteCard on the card number identifies the
 * card.
 */
#include "payment/CreditCardAuthedListViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "payment/CreditCardAnthedList.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {
// Both names serve twice, once for the request and once for the check of its reply, so a change
// here reaches both uses.
constexpr const char* kList = "GetPayCreditCard";
constexpr const char* kDelete = "DeletePayCreditCard";
}  // namespace

// The method names registered here are the action strings that tableViewCellForRow gives to
// buttonCell. A renamed action must change in both places, or the button's press finds no method.
void CreditCardAuthedListViewController::registerClass() {
    VarnelViewController::registerClass();
    CreditCardAnthedList::registerClass();
    fnd::Registry::define<CreditCardAuthedListViewController>("CreditCardAuthedListViewController")
        .method("addCard", [](CreditCardAuthedListViewController& s, const fnd::Arguments&) { s.addCard(); })
        .method("toMainView", [](CreditCardAuthedListViewController& s, const fnd::Arguments&) { s.toMainView(); });
    // The layout is a bare grey view. The table is added in viewDidLoad, so tableView is null
    // until then.
    ui::LayoutRegistry::add("CreditCardAuthedListViewController", [](fnd::Object&) {
        auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
        root->setBackgroundColor(ui::Color::rgb(240, 240, 240));
        return root;
    });
}

void CreditCardAuthedListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("极速付款");
    listArray.clear();
    tagOfDeleteData = 0;
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The screen owns the table, so the table gets weak references back. Strong ones would keep
    // the two alive through each other.
    tableView->setDataSource(weakSelf<CreditCardAuthedListViewController>());
    tableView->setDelegate(weakSelf<CreditCardAuthedListViewController>());
    tableView->setTableFooterView(fnd::make<ui::View>());
    view()->addSubview(tableView);
}

// Coming back from the submission form also passes through here, which is how a newly submitted
// card gets into the list without a call from the form.
void CreditCardAuthedListViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Asked anew each time the list shows: the latest query replaces one still out.
    road::send(*this,
               road::Request(kList, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                    {"obj_loading", "发送请求中,请稍候..."}})
                   .unswitched()
                   .replacing()
                   .check(road::ReplyCheck::resultCode(kList)),
               road::OnPayload([this](const fnd::Value& reply) { handleGetPayCreditCard(*reply.dictionary()); }));
}

void CreditCardAuthedListViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
}

void CreditCardAuthedListViewController::addCard() {
    auto form = ui::LayoutRegistry::createScreen("CreditCardAuthViewController");
    if (auto navigation = navigationController(); navigation && form) navigation->pushViewController(form, true);
}

void CreditCardAuthedListViewController::toMainView() { goBack(); }

// The alert carries the row in its tag, because its answer arrives later in
// alertViewClickedButtonAtIndex, where no other argument tells which card was meant.
void CreditCardAuthedListViewController::askDelete(int row) {
    auto alert = fnd::make<ui::AlertView>("", kDeleteQuestion, weakSelf<CreditCardAuthedListViewController>(),
                                          std::string("取消"), std::vector<std::string>{"确认"});
    alert->setTag(row);
    alert->show();
}

// Sends the deletion and leaves the table as it is until the reply is accepted. The number is
// copied into the callback, since the reference passed in need not outlive this call.
void CreditCardAuthedListViewController::deleteCard(const std::string& cardNo) {
    // A refusal inside the reply keeps the card.
    const auto check = road::ReplyCheck(kDelete).status([](const fnd::Value& reply) -> std::optional<std::string> {
        const fnd::Value& result = reply["result"];
        // An empty result means that no refusal was found. With a result dictionary, a code other
        // than "0000" turns the server's message into the refusal.
        if (!result.isDictionary() || road::textAt(result, {"resultCode"}) == "0000") return std::nullopt;
        return road::textAt(result, {"message"});
    });
    road::send(*this,
               road::Request(kDelete, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                      {"cardNo", cardNo},
                                                      {"obj_loading", "发送请求中,请稍候..."}})
                   .unswitched()
                   .check(check),
               road::OnPayload([this, cardNo](const fnd::Value&) { cardDeleted(cardNo); }));
}

void CreditCardAuthedListViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // The question's text identifies the alert, so an answer to an alert with another message
    // cannot start a deletion.
    if (alert.message() != kDeleteQuestion) return;
    tagOfDeleteData = alert.tag();
    // Button 0 is "取消" and button 1 is "确认". The row is checked against the present list, which a
    // reply may have shortened while the question was open: with two cards left, tag 2 is ignored.
    if (buttonIndex != 1 || tagOfDeleteData < 0 || size_t(tagOfDeleteData) >= listArray.size()) return;
    deleteCard(listArray[size_t(tagOfDeleteData)]["cardNo"].stringValue());
}

// Rebuilds the array from nothing, so a reply without "jsonList" leaves the card section empty
// while both buttons stay.
void CreditCardAuthedListViewController::handleGetPayCreditCard(const fnd::Dictionary& reply) {
    listArray.clear();
    const fnd::Value* list = reply.find("jsonList");
    for (size_t i = 0; list && i < list->count(); ++i) {
        // Entries that are not dictionaries are dropped here, so the lookups of "cardNo" elsewhere
        // can rely on a dictionary in each row.
        if ((*list)[i].isDictionary()) listArray.push_back((*list)[i]);
    }
    tableView->reloadData();
}

// Removes the first row with this number and stops, as the erase shifts the later rows down by
// one. If a newer list no longer holds the card, the table is just drawn again.
void CreditCardAuthedListViewController::cardDeleted(const std::string& cardNo) {
    for (size_t i = 0; i < listArray.size(); ++i) {
        if (listArray[i]["cardNo"].stringValue() != cardNo) continue;
        listArray.erase(listArray.begin() + std::ptrdiff_t(i));
        break;
    }
    tableView->reloadData();
}

int CreditCardAuthedListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? int(listArray.size()) : 1;
}

// Makes a cell filled by one button, white with grey text when plain and red with white text
// otherwise. The action must be a method name from registerClass, because the button calls the
// screen by that name.
std::shared_ptr<ui::TableViewCell> CreditCardAuthedListViewController::buttonCell(const std::string& title,
                                                                                  const char* action, bool plain) {
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, action);
    cell->setBackgroundColor(ui::Color::clear());
    // The button handles the touch itself, so the cell around it shows no selection.
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto button = ui::makeView<ui::Button>(ui::Rect(10, 0, 300, 40));
    button->setTitle(title);
    button->setTitleColor(plain ? ui::Color::darkGray() : ui::Color::white());
    button->setBackgroundColor(plain ? ui::Color::white() : ui::Color::rgb(230, 66, 57));
    setCornerRadius(*button, 8);
    button->addTarget(sharedSelf(), action, ui::ControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    return cell;
}

// Sections 1 and 2 are single buttons and return early, so the code below them deals with card
// rows, where path.row is the index into listArray.
std::shared_ptr<ui::TableViewCell> CreditCardAuthedListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                           ui::IndexPath path) {
    if (path.section == 1) {
        // This setting belongs to the whole table, so it also removes the separators between the
        // cards.
        table.separatorStyle = ui::TableViewCellSeparatorStyle::None;
        return buttonCell("+   添加新的交易银行卡", "addCard", true);
    }
    if (path.section == 2) return buttonCell("立 即 支 付", "toMainView", false);
    auto cell = fnd::make<CreditCardAnthedList>();
    cell->setItemValue(listArray.at(size_t(path.row)), path.row);
    // The cell's callback holds the screen weakly. The screen owns the table that shows the cell,
    // so a strong reference would close an ownership loop.
    std::weak_ptr<CreditCardAuthedListViewController> weak = weakSelf<CreditCardAuthedListViewController>();
    cell->deleteCreditCard = [weak](int row) {
        if (auto self = weak.lock()) self->askDelete(row);
    };
    return cell;
}

std::optional<double> CreditCardAuthedListViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath path) {
    // The 40 points match the height of the button built in buttonCell, which therefore fills its
    // row.
    return path.section == 0 ? 70.0 : 40.0;
}

std::optional<double> CreditCardAuthedListViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? 20.0 : section == 1 ? 5.0 : 30.0;
}
