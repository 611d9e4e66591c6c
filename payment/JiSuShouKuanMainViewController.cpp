/*
 * Collects an amount into the user's default bank card by way of a card payment. Each appearance
 * clears the shown card and queries the card list again; the reply's default card fills the field,
 * collectionCardNo and cardIdx. nextStep refuses to go on while that field is empty, so an order
 * is not made before a card has arrived. The amount is turned into whole fen once, and this number
 * is checked, shown and put into the order that makeOrder hands to road::pay.
 */
#include "payment/JiSuShouKuanMainViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/Money.h"
#include "common/Utils.h"
#include "common/ZkBarButtonItem.h"
#include "payment/SuperTransViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelBankCard.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kCardList = "GetBankCardList2";

// Builds the form and, when the owner is this screen, connects its buttons and stores the controls
// that the other methods use. The action strings must equal the names in registerClass, including
// the colon of "nextStep:".
ui::ViewPtr jiSuShouKuanLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<JiSuShouKuanMainViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto card = ui::makeView<ui::TextField>(ui::Rect(15, 15, 200, 36));
    card->setPlaceholder("请先绑定收款银行卡");
    card->setBorderStyle(ui::BorderStyle::RoundedRect);
    // The user cannot type here. The text comes from handleGetBankCardList2, and its placeholder
    // is the message nextStep shows when no card is bound.
    card->setEnabled(false);
    root->addSubview(card);
    auto bind = ui::makeView<ui::Button>(ui::Rect(220, 15, 85, 36));
    bind->setTitle("收款账户");
    root->addSubview(bind);
    auto amount = ui::makeView<ui::TextField>(ui::Rect(15, 59, 290, 36));
    amount->setPlaceholder("请输入收款金额");
    amount->setKeyboardType(ui::KeyboardType::DecimalPad);
    amount->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(amount);
    auto next = ui::makeView<ui::Button>(ui::Rect(15, 111, 290, 40));
    next->setTitle("下一步");
    root->addSubview(next);
    auto help = ui::makeView<ui::TextView>(ui::Rect(15, 165, 290, 200));
    help->setEditable(false);
    root->addSubview(help);
    if (screen) {
        bind->addTarget(owner.shared_from_this(), "bindJieJiCard", ui::ControlEventTouchUpInside);
        next->addTarget(owner.shared_from_this(), "nextStep:", ui::ControlEventTouchUpInside);
        screen->cardNo = card;
        screen->money = amount;
        screen->nextStepBtn = next;
        screen->textView = help;
    }
    return root;
}

}  // namespace

void JiSuShouKuanMainViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<JiSuShouKuanMainViewController>("JiSuShouKuanMainViewController")
        .method("nextStep:", [](JiSuShouKuanMainViewController& s, const fnd::Arguments&) { s.nextStep(); })
        .method("rightBarBtnEvent", [](JiSuShouKuanMainViewController& s, const fnd::Arguments&) { s.rightBarBtnEvent(); })
        .method("bindJieJiCard", [](JiSuShouKuanMainViewController& s, const fnd::Arguments&) { s.bindJieJiCard(); })
        .method("textFieldResignFirstResponder",
                [](JiSuShouKuanMainViewController& s, const fnd::Arguments&) { s.textFieldResignFirstResponder(); });
    ui::LayoutRegistry::add("JiSuShouKuanMainViewController", jiSuShouKuanLayout);
}

// A text that yields no amount becomes 0, so nextStep turns it down with the message for too small
// an amount and needs no separate case.
int64_t JiSuShouKuanMainViewController::amountFen(const std::string& text) {
    return SuperTransViewController::amountFen(text).value_or(0);
}

// Goes through the whole list without stopping, so the last default card wins: with the flags "0",
// "1", "1" the third card is returned. No default gives nothing, and a missing number or index
// becomes an empty text.
std::optional<JiSuShouKuanMainViewController::DefaultCard> JiSuShouKuanMainViewController::defaultCard(
    const fnd::Value& resultBean) {
    std::optional<DefaultCard> found;
    for (size_t i = 0; i < resultBean.count(); ++i) {
        if (!resultBean[i].isDictionary()) continue;
        const ModelBankCard card = ModelBankCard::cardWithDictionary(resultBean[i]);
        if (card.isDefault != "1") continue;
        found = DefaultCard{card.cardCardNo.value_or(""), card.cardIdx.value_or("")};
    }
    return found;
}

void JiSuShouKuanMainViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("极速付款");
    // An index left from an earlier load must not be combined with a card that has yet to be
    // fetched.
    cardIdx.clear();
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("认证卡查询", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightBarBtnEvent"));
    nextStepBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextStepBtn, 8.0);
    const fnd::Value help = GlobalInfo::getHelpInfo("SuperReceive");
    // The type is tested first because text() is dereferenced; help that is not a text leaves the
    // view empty.
    textView->setText(help.isText() ? *help.text() : std::string());
    // A single tap anywhere on the screen ends the amount's editing.
    view()->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "textFieldResignFirstResponder"));
}

// Also runs on return from the card screens opened below, so a changed default card is picked up.
// The field is cleared before the query, which keeps nextStep from using the former card while the
// reply is out.
void JiSuShouKuanMainViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    cardNo->setText("");
    cardIdx.clear();
    requestCardInfo();
}

// Releases the controls of the discarded view. collectionCardNo and cardIdx are plain values and
// stay, until viewDidAppear clears the index and a reply sets both.
void JiSuShouKuanMainViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    cardNo.reset();
    money.reset();
    nextStepBtn.reset();
    textView.reset();
}

void JiSuShouKuanMainViewController::requestCardInfo() {
    // Asked each time the screen shows: the latest query replaces one still out.
    road::send(*this,
               road::Request(kCardList, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                        {"cardIdx", "0"},
                                                        {"cardNum", "10"},
                                                        {"bindType", "07"},
                                                        {"isAvailable", "1"},
                                                        {"obj_loading", "正在获取银行信息,请稍候..."}})
                   .replacing(),
               road::OnPayload([this](const fnd::Value& reply) { handleGetBankCardList2(*reply.dictionary()); }));
}

// Fills in the default card or leaves the form as viewDidAppear cleared it. With no cards, no list
// or no default among them, the field stays empty and nextStep asks the user to bind a card.
void JiSuShouKuanMainViewController::handleGetBankCardList2(const fnd::Dictionary& reply) {
    const fnd::Value* count = reply.find("numOfCard");
    // Just an explicit "0" ends here; a reply without the count is judged by its list.
    if (count && count->stringValue() == "0") return;
    const fnd::Value* list = reply.find("resultBean");
    if (!list) return;
    if (auto card = defaultCard(*list)) {
        // A stored card is shown masked, as the card lists show it; the order takes the whole number.
        collectionCardNo = card->cardNo;
        // If no masked form can be made, the field stays empty and nextStep stops at its first
        // check, although the number has been stored.
        cardNo->setText(Utils::newCardString(card->cardNo).value_or(""));
        cardIdx = card->cardIdx;
    }
}

// Checks the card before the amount, so a user without a card is told that first. Nothing on the
// form changes until the checks have passed.
void JiSuShouKuanMainViewController::nextStep() {
    if (checkEmpty(*cardNo)) {
        showErrorMsg(cardNo->placeholder());
        return;
    }
    if (checkEmpty(*money)) {
        showErrorMsg(money->placeholder());
        return;
    }
    const int64_t fen = amountFen(money->text());
    // The comparison is in whole fen, 100 to the yuan, so the 10 yuan of the message are 1000 fen
    // and no floating-point rounding enters.
    if (fen < kMinimumFen) {
        showErrorMsg("金额不能低于10元");
        return;
    }
    textFieldResignFirstResponder();
    money->setText(Money::yuanText(fen));  // the amount as it is charged, rounded half up to the fen
    makeOrder(fen);
}

// Builds the order from its arguments alone. Inside it cardNo and cardIdx are these parameters,
// which hide the screen's members of the same names, one of them the text field.
road::OrderForm JiSuShouKuanMainViewController::collectionOrder(const std::string& mobileNo, int64_t fen,
                                                                const std::string& cardNo, const std::string& cardIdx) {
    road::OrderForm form;
    form.orderType = 1;
    form.merchantName = "极速付款";
    form.mobileNo = mobileNo;
    form.merchantId = "0002000006";
    form.productId = "0000000000";
    // The amount checked is the amount charged.
    form.amount = fen;
    form.orderDesc = cardNo;
    // Marks the description as a card number, since orderDesc here holds the whole number and not
    // a wording.
    form.orderDescIsCardNo = true;
    form.orderRemark = "备注";
    // The card's index goes into the order twice, here and in cardPayFields below; both must name
    // the same card as orderDesc.
    form.blesstype = cardIdx;
    // The card collected into goes with the card payment.
    form.cardPayFields = {{"cardIdx", cardIdx}};
    form.needHandsign = true;
    // Offers the card way as the single way to pay, so cardPayFields fits whatever the payer can
    // choose.
    form.payWays = {road::kCardWay};
    return form;
}

// Passes collectionCardNo and not the text of the field, which holds the masked number.
void JiSuShouKuanMainViewController::makeOrder(int64_t fen) {
    road::pay(*this, collectionOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), fen,
                                     collectionCardNo, cardIdx));
}

// Opens the list of submitted credit cards. Its "立 即 支 付" button goes back, which brings this
// screen up again and starts a new card query.
void JiSuShouKuanMainViewController::rightBarBtnEvent() {
    auto list = ui::LayoutRegistry::createScreen("CreditCardAuthedListViewController");
    if (auto navigation = navigationController(); navigation && list) navigation->pushViewController(list, true);
}

void JiSuShouKuanMainViewController::bindJieJiCard() {
    auto cards = ui::LayoutRegistry::createScreen("AddCardAndSetViewController");
    if (auto navigation = navigationController(); navigation && cards) navigation->pushViewController(cards, true);
}

// Called by the tap on the screen and by nextStep. The card field cannot be edited, so the amount
// is the one field that may hold the keyboard.
void JiSuShouKuanMainViewController::textFieldResignFirstResponder() {
    if (money->isFirstResponder()) money->resignFirstResponder();
}
