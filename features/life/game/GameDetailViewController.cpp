#include "features/life/game/GameDetailViewController.h"

#include <algorithm>

#include "common/ImageCategories.h"
#include "features/kit/Checks.h"
#include "features/kit/OrderForm.h"
#include "features/kit/ReplyCheck.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "protocol/ModelUserInfo.h"

namespace {

// The leading decimal of the text (blanks, sign, digits, "." and digits) times the count, as exact decimal text.
std::string productText(std::string_view text, int64_t count) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
    size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) digits += text[i];
    }
    if (digits.empty()) return "0";
    if (count < 0) {
        negative = !negative;
        count = -count;
    }
    // Schoolbook multiplication of the digits by the count, least significant digit first.
    std::string product;
    unsigned __int128 carry = 0;
    for (size_t k = digits.size(); k-- > 0;) {
        carry += static_cast<unsigned __int128>(digits[k] - '0') * static_cast<uint64_t>(count);
        product += char('0' + int(carry % 10));
        carry /= 10;
    }
    while (carry > 0) {
        product += char('0' + int(carry % 10));
        carry /= 10;
    }
    while (product.size() <= decimals) product += '0';
    std::reverse(product.begin(), product.end());
    product.insert(product.size() - decimals, ".");
    return (negative ? "-" : "") + product;
}

}  // namespace

void GameDetailViewController::registerClass() {
    fnd::Registry::define<GameDetailViewController>("GameDetailViewController")
        .method("submitAction:", [](GameDetailViewController& self, const fnd::Arguments&) { self.submitAction(); });
}

std::optional<kit::Fen> GameDetailViewController::amountOf(std::string_view pervalue, int64_t count) {
    return kit::truncateToFen(productText(pervalue, count));
}

void GameDetailViewController::viewDidLoad() {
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
    BaseChargeViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(kit::textAt(gameDetailDic, {"cardname"}));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    initElements();
}

void GameDetailViewController::initElements() {
    const std::string accountdesc = kit::textAt(gameDetailDic, {"accountdesc"});
    priceLabel->setText(fnd::format("单价：%s元", kit::textAt(gameDetailDic, {"pervalue"})));
    desAccountTextField->setPlaceholder("请输入" + accountdesc);
    desAccountTextField2->setPlaceholder("请再次输入" + accountdesc);
    chargeNumTextField->setPlaceholder("请输入充值数量");
    const auto entries = fnd::text::split(kit::textAt(gameDetailDic, {"amounts"}), ",");
    if (!entries.empty()) {
        chargeSegmentsTextField->setText(entries.front());
        setMinMaxValue(entries.front());
    }
}

fnd::Array GameDetailViewController::customPickerSourceArray(CustomPickerView&) {
    return {fnd::Value(avaliableList(kit::textAt(gameDetailDic, {"amounts"})))};
}

bool GameDetailViewController::checkElements() {
    const std::string& account = desAccountTextField->text();
    const std::string& again = desAccountTextField2->text();
    const std::string& count = chargeNumTextField->text();
    return kit::passChecks({
        {[&] { return account.empty(); }, desAccountTextField->placeholder()},
        {[&] { return again.empty(); }, desAccountTextField2->placeholder()},
        {[&] { return account != again; }, "两次输入的帐号不一致"},
        {[&] { return count.empty() || fnd::text::intValue(count) <= 0; }, "请选择充值数量"},
    });
}

void GameDetailViewController::submitAction() {
    if (!checkElements()) return;
    const int32_t count = fnd::text::intValue(chargeNumTextField->text());
    const auto amount = amountOf(kit::textAt(gameDetailDic, {"pervalue"}), count);
    if (!amount) {
        showErrorMsg(kit::kAmountRefused);
        return;
    }
    kit::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.merchantName = "游戏充值";
    form.merchantId = kMerchantId;
    form.amount = *amount;
    form.orderDesc = desAccountTextField->text();
    form.orderRemark = title();
    form.cardnum = fnd::format("%d", count);
    form.cardid = kit::textAt(gameDetailDic, {"cardid"});
    form.needHandsign = false;
    form.payWays = {kit::kCardWay, kit::kAccountWay};
    kit::pay(*this, form);
}
