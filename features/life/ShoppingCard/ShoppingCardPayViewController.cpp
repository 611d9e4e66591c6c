#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"

#include "features/kit/FieldJoin.h"
#include "features/kit/OrderForm.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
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

void ShoppingCardPayViewController::nextAction() {
    const auto refusal =
        shoppingcard::countRefusal(amounts->text(), product["amounts"].stringValue(), product["innum"].stringValue());
    if (refusal) {
        showErrorMsg(*refusal);
        return;
    }
    fnd::make<ui::AlertView>("友情提示", "您确认购买【" + product["cardname"].stringValue() + "】吗？",
                             std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ShoppingCardPayViewController>()),
                             std::string("取消"), std::vector<std::string>{"确定"})
        ->show();
}

void ShoppingCardPayViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    view()->endEditing(true);
    if (alert.buttonTitleAtIndex(buttonIndex) == "确定") pay();
}

void ShoppingCardPayViewController::pay() {
    const std::string count = amounts->text();
    const auto fen = shoppingcard::orderFen(product["agentprice"].stringValue(), shoppingcard::integerValue(count));
    if (!fen) {
        showErrorMsg(kit::kAmountRefused);
        return;
    }
    // A "#" inside a value would shift the parts of the joined field at the server.
    const auto blesstype = kit::joinFields("#", {{shoppingcard::storedTypeCode(*this).value_or(""), "参数有误"},
                                                 {product["cardid"].stringValue(), "参数有误"},
                                                 {count, "请输入正确的购物卡个数!"}});
    if (!blesstype.text) {
        showErrorMsg(blesstype.refusal);
        return;
    }
    const std::string mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    const kit::OrderForm form{.merchantId = kBusiness,
                              .merchantName = product["cardname"].stringValue(),
                              .amount = *fen,
                              .orderDesc = mobileNo,
                              .orderRemark = mobileNo,
                              .payWays = {kit::kCardWay, kit::kAccountWay},
                              .needHandsign = false,
                              .mobileNo = mobileNo,
                              .blesstype = *blesstype.text,
                              .orderType = 1};
    kit::pay(*this, form);
}
