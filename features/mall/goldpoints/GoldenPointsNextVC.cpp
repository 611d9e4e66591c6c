/*
 * Takes the amount for recharging a points account, has it confirmed and hands the order to
 * payment. The caller sets name1 and email1 before the view loads, because viewDidLoad copies them
 * into the labels. nextBtnClick validates the amount and puts the question; the order is built
 * when that alert is dismissed with its confirming button, from the amount and name still held by
 * the views.
 */
#include "features/mall/goldpoints/GoldenPointsNextVC.h"

#include "app/road/OrderForm.h"
#include "features/mall/goldpoints/GoldenPointsVC.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

void GoldenPointsNextVC::registerClass() {
    using A = const fnd::Arguments&;
    // The button and the tap recognizer reach these methods by name, so the strings here must
    // equal those passed to addTarget and to GestureRecognizer::tap, colon included.
    fnd::Registry::define<GoldenPointsNextVC>("GoldenPointsNextVC")
        .method("nextBtnClick:", [](GoldenPointsNextVC& s, A) { s.nextBtnClick(); })
        .method("singleTap:", [](GoldenPointsNextVC& s, A) { s.singleTap(); });
    ui::LayoutRegistry::add("GoldenPointsNextVC", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<GoldenPointsNextVC*>(&owner);
        if (!s) return root;
        s->scrollView = ui::makeView<ui::ScrollView>(root->bounds());
        root->addSubview(s->scrollView);
        auto nameCaption = ui::makeView<ui::Label>(ui::Rect(20, 20, 80, 24));
        nameCaption->setText("用户名:");
        s->name = ui::makeView<ui::Label>(ui::Rect(100, 20, 200, 24));
        auto emailCaption = ui::makeView<ui::Label>(ui::Rect(20, 50, 80, 24));
        emailCaption->setText("邮箱:");
        s->email = ui::makeView<ui::Label>(ui::Rect(100, 50, 200, 24));
        s->money = ui::makeView<MoneyTextField>(ui::Rect(20, 84, 280, 36));
        s->money->setPlaceholder("请输入充值金额");
        auto next = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 140, 280, 44));
        next->setTitle(std::string("充值"));
        next->addTarget(owner.shared_from_this(), "nextBtnClick:", ui::ControlEventTouchUpInside);
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{nameCaption, s->name, emailCaption, s->email, s->money, next}) {
            s->scrollView->addSubview(v);
        }
        return root;
    });
}

void GoldenPointsNextVC::textFeildIndent(ui::TextField& field) { goldenPointsIndent(field); }

void GoldenPointsNextVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("Pendaro");
    initBackTitle("back");
    if (!money) return;
    name->setText(name1);
    email->setText(email1);
    textFeildIndent(*money);
    money->setMaxNumber("50000");
    scrollView->setContentSize(ui::Size{320, 560});
    scrollView->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "singleTap:"));
}

void GoldenPointsNextVC::singleTap() { money->resignFirstResponder(); }

void GoldenPointsNextVC::nextBtnClick() {
    endFormEditing();  // the amount shows what is charged, rounded half up to the fen
    // An amount that cannot be charged ends here with a message, so the confirming alert is never
    // raised for it.
    if (!Money::chargeable(money->money())) {
        showErrorMsg("请输入正确的金额!");
        return;
    }
    // The confirming button's title is also what alertViewDidDismissWithButtonIndex looks for;
    // change the two together, or confirming would do nothing.
    showMessage("您确认向【" + name->text() + "】充值【￥" + Money::yuanText(money->money()) + "】元吗？", "友情提示",
                "取消", "确定");
}

void GoldenPointsNextVC::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) {
    // Buttons are told apart by title, not index, so cancelling falls out here and no order is
    // made.
    if (alert.buttonTitleAtIndex(index) != "确定") return;
    // The description is the amount charged in the field's shown form ("￥100.00"), whatever was typed.
    const Money::Fen fen = money->money();
    // The mobile number is taken from the stored user info and the account from the name label, so
    // the order can recharge an account other than one belonging to that number.
    road::pay(*this, pointsOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), fen,
                                 "￥" + Money::yuanText(fen), name->text()));
}

// Works from its arguments alone and does not touch the screen. The amount arrives twice, as fen
// for charging and as text for the description: 10000 fen goes with "￥100.00", and the caller has
// to keep the two in step.
road::OrderForm GoldenPointsNextVC::pointsOrder(const std::string& mobileNo, Money::Fen fen,
                                                const std::string& amountText, const std::string& account) {
    road::OrderForm form;
    form.merchantId = "0010000002";
    form.merchantName = "积分充值";
    form.mobileNo = mobileNo;
    form.productId = "0000000000";
    form.amount = fen;
    form.orderDesc = amountText;
    form.blesstype = account;
    // Card payment gets the account through its own field list, so it must be the same value as in
    // blesstype above.
    form.cardPayFields = {{"blesstype", account}};
    form.needHandsign = false;
    form.orderRemark = "";
    // Card is the one way listed, so an additional way would also need the account passed to it.
    form.payWays = {road::kCardWay};
    return form;
}
