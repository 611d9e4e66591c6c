/*
 * Lists the user's bound bank cards and lets one be made the default, unbound, or a new one added.
 * A reply to the list query fills tableData and tableEntries, two views of the same cards that
 * must keep the same order and length because both are indexed by table row. The user's choice is
 * kept as a card index text, not as a row, and the set-default and unbind actions look the card up
 * from it. Setting a default asks for the list again, while unbinding removes the card locally.
 */
#include "payment/AddCardAndSetViewController.h"

#include "app/SHHELPView.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kList = "GetBankCardList2";
constexpr const char* kSetDefault = "SetDefaultBankCard";
constexpr const char* kUnbind = "BankCardUnBind";

// A missing key reads as empty text, so callers cannot tell it from an empty value.
std::string textOf(const fnd::Dictionary& reply, std::string_view key) {
    const fnd::Value* value = reply.find(key);
    return value ? value->stringValue() : std::string();
}

// Just the two listed values block a card; an empty or unfamiliar one counts as usable.
bool usable(const ModelBankCard& card) { return card.isUse != "0" && card.isUse != "2"; }

ui::ViewPtr addCardAndSetLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<AddCardAndSetViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::rgb(240, 240, 240));
    auto table = ui::makeView<ui::TableView>(ui::Rect(0, 0, 320, 360), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(table);
    auto add = ui::makeView<ui::Button>(ui::Rect(15, 366, 290, 40));
    add->setTitle("添加借记卡");
    root->addSubview(add);
    if (screen) {
        add->addTarget(owner.shared_from_this(), "addCard:", ui::ControlEventTouchUpInside);
        screen->tblView = table;
    }
    return root;
}

}  // namespace

void AddCardAndSetViewController::registerClass() {
    VarnelViewController::registerClass();
    // These names are also written as text in the layout and in the button row's cell; two of them
    // have no colon, and a mismatch would leave a button without its action.
    fnd::Registry::define<AddCardAndSetViewController>("AddCardAndSetViewController")
        .method("setDefaultCard:", [](AddCardAndSetViewController& s, const fnd::Arguments&) { s.setDefaultCard(); })
        .method("deleteBankCard", [](AddCardAndSetViewController& s, const fnd::Arguments&) { s.deleteBankCard(); })
        .method("addCard:", [](AddCardAndSetViewController& s, const fnd::Arguments&) { s.addCard(); })
        .method("showInfo", [](AddCardAndSetViewController& s, const fnd::Arguments&) { s.showInfo(); });
    ui::LayoutRegistry::add("AddCardAndSetViewController", addCardAndSetLayout);
}

// Puts the default card first and keeps the others in the server's order: A, B (default), C
// becomes B, A, C. If two were marked default, the later one would end up on top, since each goes
// in at the front. Entries that are not dictionaries are skipped.
std::vector<ModelBankCard> AddCardAndSetViewController::orderedCards(const fnd::Value& resultBean) {
    std::vector<ModelBankCard> cards;
    for (size_t i = 0; i < resultBean.count(); ++i) {
        if (!resultBean[i].isDictionary()) continue;
        ModelBankCard card = ModelBankCard::cardWithDictionary(resultBean[i]);
        if (card.isDefault == "1") {
            cards.insert(cards.begin(), std::move(card));
        } else {
            cards.push_back(std::move(card));
        }
    }
    return cards;
}

void AddCardAndSetViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("绑定收款账户");
    initBackTitle("back");
    tableData.clear();
    hasCard = false;
    selectedCardIdx.reset();
    tblView->setBackgroundColor(ui::Color::clear());
    tblView->setBackgroundView(nullptr);
    // The table gets weak references, so it does not keep the screen alive through its own
    // subview.
    tblView->setDataSource(weakSelf<AddCardAndSetViewController>());
    tblView->setDelegate(weakSelf<AddCardAndSetViewController>());
    tblView->setTableFooterView(SHHELPView::initWithFrame(ui::Rect(10, 10, 300, 0), "MobileDrawings.DrawingInfo", true));
}

void AddCardAndSetViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // Asking on each appearance means a card added in the pushed form can show up when the user
    // comes back.
    requestCardInfo();
}

void AddCardAndSetViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tblView.reset();
}

void AddCardAndSetViewController::requestCardInfo() {
    // Asked each time the screen shows and after a change: the latest query replaces one still out.
    road::send(*this,
               road::Request(kList, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                    {"cardIdx", "0"},
                                                    {"cardNum", "10"},
                                                    {"bindType", "07"},
                                                    {"obj_loading", "正在获取银行信息,请稍候..."}})
                   .replacing(),
               road::OnPayload([this](const fnd::Value& reply) { handleGetBankCardList2(*reply.dictionary()); }));
}

// Searches by card index, so a choice survives reordering: card "3" chosen in row 2 is still found
// after a reload moves it to row 0. The pointer leads into tableData and is good only until that
// list changes, so use it at once and never keep it across a request.
const ModelBankCard* AddCardAndSetViewController::selectedCard() const {
    if (!selectedCardIdx) return nullptr;
    for (const ModelBankCard& card : tableData) {
        if (card.cardIdx == selectedCardIdx) return &card;
    }
    return nullptr;
}

void AddCardAndSetViewController::setDefaultCard() {
    const ModelBankCard* card = selectedCard();
    if (!card) {
        showErrorMsg("请先选择需要设置的借记卡");
        return;
    }
    if (!usable(*card)) {
        showErrorMsg("该卡暂不可用");
        return;
    }
    // This removes just the highlight; selectedCardIdx stays set until the reply arrives.
    if (auto row = tblView->indexPathForSelectedRow()) tblView->deselectRow(*row, true);
    road::send(*this,
               road::Request(kSetDefault, fnd::Dictionary{{"cardNo", card->cardCardNo.value_or("")},
                                                          {"customerId", ModelUserInfo::valueOfUserInfoDicForKey("customerId").stringValue()},
                                                          {"obj_loading", "发送请求中,请稍候..."}})
                   .unswitched(),
               road::OnPayload([this](const fnd::Value&) {
                   // The choice is cleared before the new query, so the refreshed list starts with
                   // nothing chosen. The handler does not capture the card pointer, because
                   // tableData may have been replaced by then.
                   selectedCardIdx.reset();
                   requestCardInfo();
               }));
}

// Sends nothing itself: it checks that a card is chosen and asks. The choice must outlive the
// alert, since the confirmation handler reads it again.
void AddCardAndSetViewController::deleteBankCard() {
    if (!selectedCard()) {
        showErrorMsg("请先选择需要解绑的借记卡");
        return;
    }
    if (auto row = tblView->indexPathForSelectedRow()) tblView->deselectRow(*row, true);
    auto alert = fnd::make<ui::AlertView>("", "确认删除绑定借记卡吗？", weakSelf<AddCardAndSetViewController>(),
                                          std::string("取消"), std::vector<std::string>{"确认"});
    alert->setTag(kUnbindAlertTag);
    alert->show();
}

void AddCardAndSetViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is the confirm button, the first after cancel. Cancelling changes nothing, so the
    // card stays chosen.
    if (alert.tag() != kUnbindAlertTag || buttonIndex != 1) return;
    // The card chosen when the server's switch lets the unbinding through; its row goes once it is unbound.
    auto cardIdx = std::make_shared<std::string>();
    // The index is shared between this function, which writes it when the request is filled, and
    // the reply handler, which reads it later. If card "3" is sent and the user taps "5" before
    // the reply, the row of "3" is still the one removed. When the chosen card has vanished from
    // the list in the meantime, no fields are returned.
    auto fill = [this, cardIdx]() -> std::optional<fnd::Dictionary> {
        const ModelBankCard* card = selectedCard();
        if (!card) return std::nullopt;
        *cardIdx = card->cardIdx.value_or("");
        return fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"cardIdx", *cardIdx},
                               {"obj_loading", "提交请求中"}};
    };
    road::send(*this, road::Request(kUnbind).fill(fill),
               road::OnPayload([this, cardIdx](const fnd::Value&) { cardUnbound(*cardIdx); }));
}

void AddCardAndSetViewController::addCard() {
    // Counts the listed cards, unusable ones included; reaching kMostCards is already too many for
    // another. Before the first list reply the count is zero, so the limit does not apply yet.
    if (tableData.size() >= kMostCards) {
        showErrorMsg("绑定借记卡超限");
        return;
    }
    showInfo();
}

void AddCardAndSetViewController::showInfo() {
    // The form is created by its registered name, so this class needs no header for it; a null
    // result leads to the message instead of a push.
    auto form = ui::LayoutRegistry::createScreen("WithdrawCardAddViewController");
    if (!form) {
        showErrorMsg("即将推出");
        return;
    }
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}

void AddCardAndSetViewController::reloadCreditCardList() { tblView->reloadData(); }

void AddCardAndSetViewController::handleGetBankCardList2(const fnd::Dictionary& reply) {
    // Both lists are emptied first, so a count of "0" leaves them empty together. A reply without
    // the count takes the other branch, where a missing resultBean gives an empty list.
    tableData.clear();
    tableEntries.clear();
    if (textOf(reply, "numOfCard") == "0") {
        hasCard = false;
    } else {
        hasCard = true;
        const fnd::Value* list = reply.find("resultBean");
        tableData = orderedCards(list ? *list : fnd::Value());
        // The entries in the same order, for a bank-card cell that reads them.
        fnd::Array entries;
        // This must filter and order exactly as orderedCards does: the same non-dictionary entries
        // skipped, the same default moved to the front. Otherwise a row would show one card while
        // its actions worked on another.
        for (size_t i = 0; list && i < list->count(); ++i) {
            if (!(*list)[i].isDictionary()) continue;
            if ((*list)[i]["isDefault"].stringValue() == "1") {
                entries.insert(entries.begin(), (*list)[i]);
            } else {
                entries.push_back((*list)[i]);
            }
        }
        tableEntries = std::move(entries);
    }
    // A choice whose card is no longer listed names nothing.
    if (!selectedCard()) selectedCardIdx.reset();
    // The table is redrawn last, once the lists and the choice agree.
    reloadCreditCardList();
}

// Removes the card from both lists at the same position: with B, A, C, unbinding A erases index 1
// from each and leaves B, C. If a newer list has already dropped the card, the loop finds nothing
// and just the choice is cleared and the table redrawn.
void AddCardAndSetViewController::cardUnbound(const std::string& cardIdx) {
    for (size_t i = 0; i < tableData.size(); ++i) {
        if (tableData[i].cardIdx != cardIdx) continue;
        tableData.erase(tableData.begin() + std::ptrdiff_t(i));
        if (i < tableEntries.size()) tableEntries.erase(tableEntries.begin() + std::ptrdiff_t(i));
        break;
    }
    selectedCardIdx.reset();
    reloadCreditCardList();
}

// Section 0 holds one row per card; section 1 holds the single row with the two action buttons.
int AddCardAndSetViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? int(tableData.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> AddCardAndSetViewController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    if (path.section == 1) {
        auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "buttons");
        cell->setBackgroundColor(ui::Color::clear());
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        const std::pair<const char*, const char*> buttons[] = {{"设置默认卡", "setDefaultCard:"}, {"解除绑定", "deleteBankCard"}};
        // Two buttons of 145 with a step of 155 span 10 to 155 and 165 to 310, leaving margins and
        // a gap of 10 in a width of 320.
        double x = 10;
        for (const auto& [title, action] : buttons) {
            auto button = ui::makeView<ui::Button>(ui::Rect(x, 15, 145, 40));
            button->setTitle(title);
            button->setTitleColor(ui::Color::white());
            button->setBackgroundColor(ui::Color::rgb(230, 66, 57));
            setCornerRadius(*button, 8);
            button->addTarget(sharedSelf(), action, ui::ControlEventTouchUpInside);
            cell->contentView()->addSubview(button);
            x += 155;
        }
        return cell;
    }
    const size_t row = size_t(path.row);
    // The bank-card cell when the banking screens provide it; a plain row stands in for it.
    if (ui::LayoutRegistry::has("CreditCardCell")) {
        // If the registered layout yields no cell, control falls through to the plain row below. A
        // loaded cell is given its entry only if it answers to the setter, and is returned either
        // way.
        if (auto cell = ui::LayoutRegistry::loadAs<ui::TableViewCell>("CreditCardCell", *this)) {
            if (fnd::Registry::responds(*cell, "setcardInfo:") && row < tableEntries.size()) {
                fnd::Registry::call(*cell, "setcardInfo:", {tableEntries[row]});
            }
            return cell;
        }
    }
    // The checked access throws on a row beyond the list instead of reading past its end.
    const ModelBankCard& card = tableData.at(row);
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "card");
    cell->textLabel()->setText(card.cardBankName.value_or("") + " 尾号" + card.cardTag.value_or(""));
    if (auto detail = cell->detailTextLabel()) {
        // Being the default wins over being unusable: a default card with isUse "0" still shows
        // the default label, and setDefaultCard is where its state is checked.
        detail->setText(card.isDefault == "1" ? "默认收款卡" : usable(card) ? "" : "暂不可用");
    }
    return cell;
}

std::optional<double> AddCardAndSetViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? 10.0 : 30.0;
}

// Taps on the button row are ignored, so pressing near a button does not lose the chosen card.
void AddCardAndSetViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (path.section != 0 || size_t(path.row) >= tableData.size()) return;
    selectedCardIdx = tableData[size_t(path.row)].cardIdx.value_or("");
}

bool AddCardAndSetViewController::tableViewCanEditRow(ui::TableView&, ui::IndexPath path) {
    return hasCard && path.section == 0;
}

// Uses the same condition as tableViewCanEditRow; keep the two in step, so that the button row
// never offers deletion.
ui::TableViewCellEditingStyle AddCardAndSetViewController::tableViewEditingStyleForRow(ui::TableView&, ui::IndexPath path) {
    return hasCard && path.section == 0 ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

// A swipe makes its row the chosen card and then takes the same path as the unbind button,
// confirmation included. The row stays in the table until the server's reply reaches cardUnbound,
// and after a cancel the swiped card remains chosen.
void AddCardAndSetViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                              ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete || path.section != 0 || size_t(path.row) >= tableData.size()) return;
    selectedCardIdx = tableData[size_t(path.row)].cardIdx.value_or("");
    deleteBankCard();
}
