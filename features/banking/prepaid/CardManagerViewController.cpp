/*
 * Lists the user's prepaid cards with at most one row expanded, and sends the enquiries, unbinding
 * and merging for that row. selectedIndex ties it together: taps set it, tableViewCellForRow draws
 * from it, and the actions find their card through selectedCard. Requests leave through
 * postFilled, and a reply with a payload comes to handleReply under the name of its request. There
 * it changes cardArray and the table or opens the balance page.
 */
#include "features/banking/prepaid/CardManagerViewController.h"

#include <algorithm>
#include <limits>

#include "app/SHHELPView.h"
#include "app/road/ReplyCheck.h"
#include "common/Money.h"
#include "common/ZkBarButtonItem.h"
#include "features/banking/prepaid/CardAddViewController.h"
#include "features/banking/prepaid/CardBalanceViewController.h"
#include "features/banking/prepaid/YFCardCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

// The points icon of a card that earns rewards.
constexpr const char* kPointsIcon = "icon_points.png";

}  // namespace

void CardManagerViewController::registerClass() {
    using Self = CardManagerViewController;
    // Both methods are called by name: "refresh" by the add-card form once a card is bound,
    // "gotoAddCard" by the bar button. A name changed on one side only would break that call
    // without a compile error.
    fnd::Registry::define<Self>("CardManagerViewController")
        .method("refresh", [](Self& s, const fnd::Arguments&) { s.refresh(); })
        .method("gotoAddCard", [](Self& s, const fnd::Arguments&) { s.gotoAddCard(); });
    ui::LayoutRegistry::add("CardManagerViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<Self*>(&owner);
        if (!screen) return root;
        const ui::Size size = root->bounds().size;
        screen->ctableView = ui::makeView<ui::TableView>(ui::Rect(10, 10, size.width - 20, size.height - 20),
                                                         ui::TableViewStyle::Plain);
        screen->ctableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(screen->ctableView);
        // The password panel covers the whole screen.
        const double height = ui::Screen::bounds().size.height >= 568 ? 568 : 480;
        screen->passwordView = ui::makeView<ui::View>(ui::Rect(0, 0, 320, height));
        screen->passwordView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
        auto box = ui::makeView<ui::View>(ui::Rect(20, 100, 280, 130));
        box->setBackgroundColor(ui::Color::white());
        auto prompt = ui::makeView<ui::Label>(ui::Rect(10, 8, 260, 22));
        prompt->setText("请输入预付卡密码进行合并");
        screen->passwordTxt = ui::makeView<ui::TextField>(ui::Rect(10, 36, 260, 36));
        screen->passwordTxt->setPlaceholder(kPasswordPrompt);
        screen->passwordTxt->setSecureTextEntry(true);
        screen->passwordTxt->setKeyboardType(ui::KeyboardType::NumberPad);
        screen->submitBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 84, 125, 36));
        screen->submitBtn->setTitle(std::string("确定"));
        screen->submitBtn->setTitleColor(ui::Color::white());
        screen->submitBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        screen->submitBtn->layer().cornerRadius = 2;
        // The screen owns the button, so the action holds a plain pointer. A shared one would make
        // the two keep each other alive.
        screen->submitBtn->addAction([screen] { screen->combineSubmit(); });
        screen->passwordCancelBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(145, 84, 125, 36));
        screen->passwordCancelBtn->setTitle(std::string("取消"));
        screen->passwordCancelBtn->setTitleColor(ui::Color::black());
        screen->passwordCancelBtn->addAction([screen] { screen->passwordCacelBtnClick(); });
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{prompt, screen->passwordTxt, screen->submitBtn,
                                                             screen->passwordCancelBtn}) {
            box->addSubview(v);
        }
        screen->passwordView->addSubview(box);
        // The panel is built together with the screen but stays hidden until showPasswordInput.
        screen->passwordView->setHidden(true);
        root->addSubview(screen->passwordView);
        return root;
    });
}

void CardManagerViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("预付卡列表");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("新增", ui::BarButtonItemStyle::Plain, sharedSelf(), "gotoAddCard"));
    if (!ctableView) return;
    ctableView->layer().cornerRadius = 8;
    ctableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<CardManagerViewController>()));
    ctableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<CardManagerViewController>()));
    const double width = ctableView->bounds().size.width;
    ctableView->setTableFooterView(SHHELPView::initWithFrame(ui::Rect(10, 0, width - 20, 0), "CardManage.CardList", true));
    if (passwordView) view()->bringSubviewToFront(passwordView.get());
}

// Runs on the first showing and on each return, so the list is fetched again after the add-card
// form or a balance page closes.
void CardManagerViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    sendRequest();
}

// Sends a request whose own fields come from a function, run when the request is filled and not
// when this method is called. If that function returns nothing, fill returns nothing too.
void CardManagerViewController::postFilled(const char* name, road::Request::Fill fields, const char* loading) {
    // loading is captured as a bare pointer, so its text must outlive the request. The string
    // literals passed in this class do.
    const auto fill = [fields = std::move(fields), loading]() -> std::optional<fnd::Dictionary> {
        const auto own = fields();
        if (!own) return std::nullopt;
        fnd::Dictionary request{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()}};
        // The caller's fields are set after mobileNo and would replace it under the same key. The
        // loading text comes last and wins over a field of that name.
        for (const auto& [key, value] : *own) request.set(key, value);
        request.set("obj_loading", loading);
        return request;
    };
    // The name is copied into a string because the reply needs it after this call has returned.
    road::send(*this, road::Request(name).fill(fill), [this, application = std::string(name)](const road::Reply& reply) {
        isLoad = false;
        if (const auto payload = reply.payload()) handleReply(application, *payload);
    });
}

// For fields already known at the time of the call. They are moved into the function that
// postFilled expects.
void CardManagerViewController::post(const char* name, fnd::Dictionary fields, const char* loading) {
    postFilled(name, [fields = std::move(fields)] { return fields; }, loading);
}

void CardManagerViewController::sendRequest() { post(kList, {}, "正在操作，请稍等"); }

void CardManagerViewController::gotoAddCard() {
    auto form = ui::LayoutRegistry::createScreen("CardAddViewController");
    if (!form) return;
    form->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}

// Null when no row is expanded (-1) or when the index lies beyond a list that has become shorter.
// The pointer leads into cardArray and must not be kept across a change of that array.
const ModelCard* CardManagerViewController::selectedCard() const {
    if (selectedIndex < 0 || size_t(selectedIndex) >= cardArray.size()) return nullptr;
    return &cardArray[size_t(selectedIndex)];
}

void CardManagerViewController::arrowClick(int tag) {
    // Tags are row numbers shifted by kArrowTag. With row 2 expanded, kArrowTag + 2 collapses it
    // (-1), while kArrowTag + 0 moves the expansion to row 0.
    selectedIndex = tag == selectedIndex + kArrowTag ? -1 : tag - kArrowTag;
    reloadTableData();
}

// A tap on the row expands it and, unlike the arrow, does not collapse it again. The table's own
// highlight is dropped, since the expansion is drawn from selectedIndex.
void CardManagerViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    selectedIndex = path.row;
    table.deselectRow(path, false);
    reloadTableData();
}

void CardManagerViewController::balanceClick() {
    const ModelCard* card = selectedCard();
    if (!card) return;
    // Type "06" is asked for by account type, without a card index or tag. Its answer returns
    // under kAccount, where handleReply makes up a card for the balance page.
    if (card->cardType == "06") {
        post(kAccount, {{"acctType", "01"}}, "查询中,请稍候...");
        return;
    }
    post(kBalance, {{"cardIdx", card->cardIdx.value_or("")}, {"cardTag", card->cardTag.value_or("")}},
         "查询中,请稍候...");
}

void CardManagerViewController::showPasswordInput() {
    if (!passwordView) return;
    passwordView->setHidden(false);
    // Brought to the front so that the panel covers the table.
    view()->bringSubviewToFront(passwordView.get());
}

void CardManagerViewController::hidePasswordInput() {
    if (!passwordView) return;
    // Gives up the focus first, so that the keyboard does not stay up over a hidden panel.
    if (passwordTxt) passwordTxt->resignFirstResponder();
    passwordView->setHidden(true);
}

void CardManagerViewController::combineSubmit() {
    const auto fields = [this]() -> std::optional<fnd::Dictionary> {
        // The card is looked up when the request is filled. With no row expanded there are no
        // fields, and the panel stays open.
        const ModelCard* card = selectedCard();
        if (!card) return std::nullopt;
        hidePasswordInput();
        // Whatever the panel holds, an empty text too, travels as a password block.
        return fnd::Dictionary{{"cardIdx", card->cardIdx.value_or("")},
                               {"cardTag", card->cardTag.value_or("")},
                               {"password", passwordTxt ? passwordTxt->text() : std::string()},
                               {"encodetype", "userpassword"}};
    };
    postFilled(kMerge, fields, "正在操作,请稍候...");
}

// Only sends the request. The row stays until handleReply gets the answer, so a failed unbind
// leaves the list as it was.
void CardManagerViewController::unbindClick() {
    const ModelCard* card = selectedCard();
    if (!card) return;
    post(kUnbind, {{"cardIdx", card->cardIdx.value_or("")}, {"cardTag", card->cardTag.value_or("")}},
         "正在操作,请稍候...");
}

void CardManagerViewController::handleReply(const std::string& application, const fnd::Value& reply) {
    auto push = [this](ModelCard card) {
        auto page = fnd::make<CardBalanceViewController>();
        page->setCard(std::move(card));
        page->hidesBottomBarWhenPushed = true;
        if (auto navigation = navigationController()) navigation->pushViewController(page, true);
    };
    if (application == kList) {
        // The rows are replaced as a whole but selectedIndex is kept, so the same position stays
        // expanded, or none if the new list is too short.
        cardArray = ModelCard::cardsWithList(reply["cardList"].stringValue());
        // A list that brings cards back is shown again after an unbind hid it.
        if (ctableView && !cardArray.empty()) ctableView->setHidden(false);
        reloadTableData();
    } else if (application == kUnbind) {
        // Erases only while selectedIndex names an existing row, because erasing outside the array
        // is undefined.
        if (selectedCard()) cardArray.erase(cardArray.begin() + selectedIndex);
        // Reset before the redraw, or the card that moves up into the gap would appear expanded.
        selectedIndex = -1;
        showErrorMsg("解绑成功");
        if (cardArray.empty()) {
            if (ctableView) ctableView->setHidden(true);
        } else {
            reloadTableData();
        }
    } else if (application == kBalance) {
        push(ModelCard::cardWithDictionary(reply));
    } else if (application == kAccount) {
        ModelCard account;
        // This reply is not read as a card, so one text fills type, number and alias. The balance
        // page shows the alias as its title line.
        account.cardType = account.cardNo = account.cardAlias = std::string("合并账户");
        const fnd::Value& amount = reply["availableAmt"];
        // A missing amount leaves the balance unset, which the balance page shows as "--" instead
        // of zero.
        if (!amount.isNilOrNull()) account.balance = Money::fenOf(amount);
        push(std::move(account));
    } else if (application == kMerge) {
        // The expanded row stays where it was: the card that moves up into it is expanded next.
        if (selectedCard()) cardArray.erase(cardArray.begin() + selectedIndex);
        showErrorMsg("合并成功");
        refresh();
    }
}

void CardManagerViewController::reloadTableData() {
    if (ctableView) ctableView->reloadData();
}

// Builds the row anew at each call, so buttons from an earlier state do not pile up in it. The row
// is drawn from cardArray and selectedIndex, which is why changes to them are followed by a
// reload.
std::shared_ptr<ui::TableViewCell> CardManagerViewController::tableViewCellForRow(ui::TableView& table,
                                                                                 ui::IndexPath path) {
    auto cell = ui::LayoutRegistry::loadAs<YFCardCell>("YFCardCell", *this);
    if (!cell) cell = fnd::make<YFCardCell>(ui::TableViewCellStyle::Default, "YFCardCell");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    // A row beyond the cards gets an empty cell, as reading the array there would be undefined.
    if (size_t(path.row) >= cardArray.size()) return cell;
    const ModelCard& card = cardArray[size_t(path.row)];
    const bool selected = path.row == selectedIndex;
    cell->setSelected(selected);
    const double width = table.bounds().size.width;
    // The action buttons run from y 56 to 86, so kExpandedHeight has to reach at least that far.
    cell->setFrame(ui::Rect(0, 0, width, selected ? kExpandedHeight : kRowHeight));
    ui::View& content = *cell->contentView();
    auto arrowImage = ui::Image::named(selected ? "ka_down_arrow.png" : "ka_right_arrow.png");
    const ui::Size arrowSize = arrowImage ? arrowImage->size() : ui::Size{16, 16};
    // The arrow ends 15 points before the right edge: in a table 300 wide, the 16-point fallback
    // size puts it at x 269.
    auto arrow = ui::Button::make(ui::ButtonType::Custom,
                                  ui::Rect(width - 15 - arrowSize.width, 17, arrowSize.width, arrowSize.height));
    arrow->setImage(arrowImage);
    arrow->setAccessibilityLabel(selected ? "收起" : "展开");
    arrow->setTag(path.row + kArrowTag);
    // The tag is captured by value, since path is gone by the time of the touch. arrowClick takes
    // kArrowTag off again.
    arrow->addAction([this, tag = path.row + kArrowTag] { arrowClick(tag); }, ui::ControlEventTouchDown);
    content.addSubview(arrow);

    double x = 20;
    // Adds a button and moves x on by 80, its width of 70 and a gap of 10. The order of calls is
    // therefore the order on screen: three actions stand at x 20, 100 and 180.
    auto action = [&](const char* title, ui::Control::Action act) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(x, 56, 70, 30));
        button->setTitle(std::string(title));
        button->setTitleColor(ui::Color::black());
        button->addAction(std::move(act), ui::ControlEventTouchDown);
        content.addSubview(button);
        x += 80;
    };

    // Only the last row is drawn this way, and only for a combinable type. It offers the balance
    // alone, while a card of that type higher up gets the ordinary row with "合并".
    const bool last = size_t(path.row) + 1 == cardArray.size();
    if (last && card.isCombinableType()) {
        // The merged account.
        auto name = ui::makeView<ui::Label>(ui::Rect(20, 20, 200, 20));
        name->setFont(ui::Font::system(15));
        name->setTextColor(ui::Color::black());
        name->setText(card.cardAlias.value_or(""));
        content.addSubview(name);
        if (selected) action("余额", [this] { balanceClick(); });
        return cell;
    }
    auto icon = ui::Image::named(card.isRewardType() ? kPointsIcon : "icon_tel.png");
    // Without the image the size is zero and the name starts at x 30. An icon 30 points wide moves
    // it to 60.
    const ui::Size iconSize = icon ? icon->size() : ui::Size{0, 0};
    auto iconView = ui::makeView<ui::ImageView>(ui::Rect(20, 4, iconSize.width, iconSize.height));
    iconView->setImage(icon);
    content.addSubview(iconView);
    auto name = ui::makeView<ui::Label>(ui::Rect(20 + iconSize.width + 10, 20, 200, 20));
    name->setText(card.cardAlias.value_or("") + " " + card.cardTag.value_or(""));
    content.addSubview(name);
    // A card that cannot be combined starts with "解绑" at x 20, as the skipped button takes up no
    // space.
    if (selected) {
        if (card.isCombinableType()) action("合并", [this] { combineClick(); });
        action("解绑", [this] { unbindClick(); });
        action("余额", [this] { balanceClick(); });
    }
    return cell;
}
