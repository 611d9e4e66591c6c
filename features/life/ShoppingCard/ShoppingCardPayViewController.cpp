/*
 * Takes a card count, has the user confirm it and sends the order for payment. The steps run from
 * nextAction, which checks and asks, through the alert's dismissal to pay, which computes the
 * total, joins the order's parts and calls road::pay. The product field feeds all of them and has
 * to be set before the view loads. After approval showPurchaseRecord takes over on the payment
 * screen, using nothing of this screen but the reply it is given.
 */
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"

#include "app/road/OrderForm.h"
#include "common/FieldJoin.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRules.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

void ShoppingCardPayViewController::registerClass() {
    fnd::Registry::define<ShoppingCardPayViewController>("ShoppingCardPayViewController")
        .method("nextAction", [](ShoppingCardPayViewController& self, const fnd::Arguments&) { self.nextAction(); })
        .method("hideKeyboard", [](ShoppingCardPayViewController& self, const fnd::Arguments&) { self.hideKeyboard(); });
}

void ShoppingCardPayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    const double width = view()->bounds().size.width;
    amounts = ui::makeView<ui::TextField>(ui::Rect(20, 30, width - 40, 40));
    // The product's "amounts" appears in the prompt and is also handed to countRefusal in
    // nextAction, so the user sees the same figure the check works with.
    amounts->setPlaceholder("请输入卡数量（" + product["amounts"].stringValue() + "个）");
    amounts->setKeyboardType(ui::KeyboardType::NumberPad);
    textFeildIndent(*amounts);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 90, width - 40, 44));
    nextBtn->setTitle("下一步");
    nextBtn->addTarget(sharedSelf(), "nextAction", ui::ControlEventTouchUpInside);
    view()->addSubview(amounts);
    view()->addSubview(nextBtn);
    // A downward swipe anywhere on the screen hides the keyboard.
    view()->addGestureRecognizer(ui::GestureRecognizer::swipe(sharedSelf(), "hideKeyboard", ui::SwipeDown));
}

void ShoppingCardPayViewController::hideKeyboard() { view()->endEditing(true); }

// Nothing is ordered here. The count is checked against the product's "amounts" and "innum", and
// the alert then asks for consent; pay reads the field again once the user agrees.
void ShoppingCardPayViewController::nextAction() {
    const auto refusal =
        shoppingcard::countRefusal(amounts->text(), product["amounts"].stringValue(), product["innum"].stringValue());
    if (refusal) {
        showErrorMsg(*refusal);
        return;
    }
    // The alert gets only a weak pointer to the screen, so an open alert does not keep the screen
    // alive.
    fnd::make<ui::AlertView>("友情提示", "您确认购买【" + product["cardname"].stringValue() + "】吗？",
                             std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ShoppingCardPayViewController>()),
                             std::string("取消"), std::vector<std::string>{"确定"})
        ->show();
}

void ShoppingCardPayViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    view()->endEditing(true);
    // The button is recognised by its title, not its index, so the position of the buttons does
    // not matter; the text must stay equal to the one given in nextAction.
    if (alert.buttonTitleAtIndex(buttonIndex) == "确定") pay();
}

// The total comes from the product's "agentprice" and the typed count. Without a valid total the
// method stops with a message before any order is built.
void ShoppingCardPayViewController::pay() {
    const std::string count = amounts->text();
    const auto fen = shoppingcard::orderFen(product["agentprice"].stringValue(), shoppingcard::integerValue(count));
    if (!fen) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    // A "#" inside a value would shift the parts of the joined field at the server: the server's codes go
    // with it encoded, a typed count holding one is refused.
    const auto blesstype = FieldJoin::join("#", {FieldJoin::received(shoppingcard::storedTypeCode(*this).value_or("")),
                                                 FieldJoin::received(product["cardid"].stringValue()),
                                                 {count, "请输入正确的购物卡个数!"}});
    // Type code "01", card id "25" and count "3" would give "01#25#3". No text means a part was
    // refused, and the refusal is shown in place of the payment screen.
    if (!blesstype.text) {
        showErrorMsg(blesstype.refusal);
        return;
    }
    road::pay(*this, cardOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                               product["cardname"].stringValue(), *fen, *blesstype.text));
}

// Works from its arguments alone, so it needs no live screen. The mobile number fills three
// fields: description, remark and mobileNo.
road::OrderForm ShoppingCardPayViewController::cardOrder(const std::string& mobileNo, const std::string& cardName,
                                                         Money::Fen fen, const std::string& blesstype) {
    road::OrderForm form;
    form.merchantId = kBusiness;
    form.merchantName = cardName;
    form.amount = fen;
    form.orderDesc = mobileNo;
    form.orderRemark = mobileNo;
    form.payWays = {road::kCardWay, road::kAccountWay};
    form.needHandsign = false;
    form.mobileNo = mobileNo;
    form.blesstype = blesstype;
    // The joined text is repeated in the extra fields of the card payment and, on the next line,
    // the account payment, so it goes along whichever way the user pays.
    form.cardPayFields = {{"blesstype", blesstype}};
    form.accountPayFields = form.cardPayFields;
    form.afterApproval = &showPurchaseRecord;
    form.orderType = 1;
    return form;
}

bool ShoppingCardPayViewController::showPurchaseRecord(const fnd::Dictionary& reply, ui::ViewController& paymentScreen) {
    const std::string record = reply["printInfo"].stringValue();
    auto navigation = paymentScreen.navigationController();
    // The result is false before anything is pushed, also when the payment screen has no
    // navigation controller to push on.
    if (record.empty() || !navigation) return false;
    static constexpr const char* kKeys[] = {"bizTrackNo", "ysdate", "ystime"};
    const auto parts = fnd::text::split(record, "#");
    fnd::Dictionary product;
    // "A1#B2#C3" sets bizTrackNo to A1, ysdate to B2 and ystime to C3. Parts beyond the third are
    // dropped; a shorter record leaves keys unset, and the detail screen then sends no request.
    for (size_t i = 0; i < std::size(kKeys) && i < parts.size(); ++i) product.set(kKeys[i], parts[i]);
    // The mark makes the detail screen's back button go to the root, so the user does not land on
    // the finished payment again.
    product.set("sign", "pay");
    auto detail = fnd::make<ShoppingCardRecordDetailViewController>();
    // The key has to be in place before the push, because the detail screen sends its request from
    // viewDidLoad.
    detail->setProduct(fnd::Value(std::move(product)));
    navigation->pushViewController(detail, true);
    return true;
}
