/*
 * Builds the order form for one game card from gameDetailDic and turns the filled form into a
 * payment order. viewDidLoad creates the fields and then fills their texts from the dictionary
 * through initElements, so gameDetailDic must be set before the view loads. A tap on the button
 * runs submitAction, which ends editing, runs checkElements, prices the count with amountOf and
 * hands an OrderForm to road::pay. A failed check or an amount that cannot be computed ends the
 * attempt before a form is built.
 */
#include "features/life/game/GameDetailViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "common/ImageCategories.h"
#include "common/TextLimit.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "protocol/ModelUserInfo.h"

void GameDetailViewController::registerClass() {
    fnd::Registry::define<GameDetailViewController>("GameDetailViewController")
        .method("submitAction:", [](GameDetailViewController& self, const fnd::Arguments&) { self.submitAction(); });
}

std::optional<Money::Fen> GameDetailViewController::amountOf(std::string_view pervalue, int64_t count) {
    const auto price = Money::read(pervalue);
    if (!price) return std::nullopt;
    return Money::timesCount(*price, count);
}

void GameDetailViewController::viewDidLoad() {
    // Leaves a margin of 20 on both sides: a view 320 wide gives fields 280 wide.
    const double width = view()->bounds().size.width - 40;
    priceLabel = ui::makeView<ui::Label>(ui::Rect(20, 20, width, 24));
    desAccountTextField = ui::makeView<CustomTextField>(ui::Rect(20, 54, width, 36));
    desAccountTextField2 = ui::makeView<CustomTextField>(ui::Rect(20, 100, width, 36));
    chargeSegmentsTextField = ui::makeView<CustomTextField>(ui::Rect(20, 146, width, 36));
    chargeSegmentsTextField->setPlaceholder("请选择数量");
    chargeNumTextField = ui::makeView<NumberTextField>(ui::Rect(20, 192, width, 36));
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 248, width, 44));
    nextBtn->setTitle(std::string("下一步"));
    nextBtn->addTarget(sharedSelf(), "submitAction:", ui::ControlEventTouchUpInside);
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{priceLabel, desAccountTextField, desAccountTextField2,
                                                               chargeSegmentsTextField, chargeNumTextField, nextBtn}) {
        view()->addSubview(v);
    }
    // Runs after the views exist and are added: chargeSegmentsTextField and chargeNumTextField are
    // inherited members that stay null until they are assigned above, so an earlier call would let
    // the base class meet them unset.
    BaseChargeViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(road::textAt(gameDetailDic, {"cardname"}));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    initElements();
}

void GameDetailViewController::initElements() {
    const std::string accountdesc = road::textAt(gameDetailDic, {"accountdesc"});
    priceLabel->setText(fnd::format("单价：%s元", road::textAt(gameDetailDic, {"pervalue"})));
    desAccountTextField->setPlaceholder("请输入" + accountdesc);
    desAccountTextField2->setPlaceholder("请再次输入" + accountdesc);
    chargeNumTextField->setPlaceholder("请输入充值数量");
    // With "10,20,50" the field starts at "10" and setMinMaxValue gets that same entry, so the
    // choice shown and the one passed on agree.
    const auto entries = fnd::text::split(road::textAt(gameDetailDic, {"amounts"}), ",");
    if (!entries.empty()) {
        chargeSegmentsTextField->setText(entries.front());
        setMinMaxValue(entries.front());
    }
}

fnd::Array GameDetailViewController::customPickerSourceArray(CustomPickerView&) {
    return {fnd::Value(avaliableList(road::textAt(gameDetailDic, {"amounts"})))};
}

bool GameDetailViewController::checkElements() {
    const std::string& account = desAccountTextField->text();
    const std::string& again = desAccountTextField2->text();
    // The count as the field shows it once editing ends (a whole number, rounded half up).
    const int64_t count = chargeNumTextField->wholeValue();
    // Each pair holds a condition that is true for bad input and the message that goes with it.
    // The empty-field messages are the placeholders themselves, so initElements must have set them
    // before a check runs.
    return road::passChecks({
        {[&] { return account.empty(); }, desAccountTextField->placeholder()},
        {[&] { return again.empty(); }, desAccountTextField2->placeholder()},
        {[&] { return account != again; }, "两次输入的帐号不一致"},
        {[&] { return !textlimits::kAccount.accepts(account); },
         "请输入正确的" + road::textAt(gameDetailDic, {"accountdesc"})},
        {[&] { return count <= 0; }, "请选择充值数量"},
    });
}

void GameDetailViewController::submitAction() {
    endFormEditing();  // the count's range and rounding have run: the field shows the count charged
    if (!checkElements()) return;
    const int64_t count = chargeNumTextField->wholeValue();
    const auto amount = amountOf(road::textAt(gameDetailDic, {"pervalue"}), count);
    if (!amount) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.merchantName = "游戏充值";
    form.merchantId = kMerchantId;
    form.amount = *amount;
    form.orderDesc = desAccountTextField->text();
    form.orderRemark = title();
    // The same count that priced the amount, so the order cannot name one number of units and
    // charge for another.
    form.cardnum = std::to_string(count);
    form.cardid = road::textAt(gameDetailDic, {"cardid"});
    form.needHandsign = false;
    form.payWays = {road::kCardWay, road::kAccountWay};
    road::pay(*this, form);
}
