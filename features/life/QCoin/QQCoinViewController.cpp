/*
 * Builds a form of three number fields and one button, and turns its contents into a coin order.
 * The button is wired in viewDidLoad to the name "doAction:", which registerClass binds to
 * doAction. A tap ends the editing, reads the fields, runs the checks and, when none refuses,
 * passes a filled order form to road::pay. Nothing is kept between taps, so each tap works from
 * what the fields hold at that moment.
 */
#include "features/life/QCoin/QQCoinViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

void QQCoinViewController::registerClass() {
    fnd::Registry::define<QQCoinViewController>("QQCoinViewController")
        .method("doAction:", [](QQCoinViewController& self, const fnd::Arguments&) { self.doAction(); });
}

void QQCoinViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("Q币充值");
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    const double width = view()->bounds().size.width - 40;
    QQTextField = ui::makeView<NumberTextField>(ui::Rect(20, 20, width, 36));
    QQTextField->setPlaceholder("请输入QQ号");
    QQ2TextField = ui::makeView<NumberTextField>(ui::Rect(20, 66, width, 36));
    QQ2TextField->setPlaceholder("请再次输入QQ号");
    qBNumTextField = ui::makeView<NumberTextField>(ui::Rect(20, 112, width, 36));
    qBNumTextField->setPlaceholder("请输入充值的Q币数量");
    QQTextField->setMaxNumber("8888888888888");
    QQ2TextField->setMaxNumber("8888888888888");
    qBNumTextField->setMaxNumber("100");
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 168, width, 44));
    nextBtn->setTitle(std::string("下一步"));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    nextBtn->addTarget(sharedSelf(), "doAction:", ui::ControlEventTouchUpInside);
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{QQTextField, QQ2TextField, qBNumTextField, nextBtn}) {
        view()->addSubview(v);
    }
    initBackTitle("back");
}

void QQCoinViewController::touchesBegan() { view()->endEditing(true); }

void QQCoinViewController::doAction() {
    // Editing must end before the fields are read: the count field settles on its rounded text
    // then, so the coins charged match the number shown.
    endFormEditing();
    const std::string& qq = QQTextField->text();
    const std::string& again = QQ2TextField->text();
    // The coins are whole, rounded half up as the field shows them once editing ends: "5.5" buys 6.
    const int64_t coins = qBNumTextField->wholeValue();
    // Each pair is a refusing condition and its message. "1234" is refused for length and "12345"
    // passes, which also covers an empty number. The empty repeat stands before the comparison so
    // that it gets its own prompt instead of the mismatch message.
    if (!road::passChecks({
            {[&] { return fnd::text::utf16Length(qq) < 5; }, "请输入QQ号"},
            {[&] { return again.empty(); }, "请再次输入QQ号"},
            {[&] { return qq != again; }, "两次输入的QQ号不一致"},
            {[&] { return coins <= 0; }, "请输入充值的Q币数量"},
        })) {
        return;
    }
    road::OrderForm form;
    form.merchantId = kMerchantId;
    form.merchantName = title();
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    // One coin costs one yuan, so 6 coins make 600 fen. The checks above have already turned away
    // zero and negative counts.
    form.amount = *Money::wholeYuanToFen(coins);
    form.orderDesc = qq;
    form.orderRemark = "";
    form.payWays = {road::kCardWay, road::kAccountWay};
    road::pay(*this, form);
}
