/*
 * Collects a payee's name, card number, bank, city and branch, has the user confirm the card
 * number, and passes the result to a TransferViewController. payeeFormLayout, registered under the
 * class name, creates the views and stores them in the screen, so it has to run before viewDidLoad
 * can finish them. The select methods push pickers with this screen as weak delegate, and the
 * setThe methods take a chosen record, splitting it into a shown name and a kept code. showInfo
 * validates and asks; the alert's dismissal builds the payee record and opens the transfer screen.
 */
#include "features/banking/transfer/TransferCardAddViewController.h"

#include "app/road/Checks.h"
#include "features/banking/account/CardNumberText.h"
#include "features/banking/transfer/TransferViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr double kFocusDelaySeconds = 0.1;

// An owner of another class gets the bare white view back. Otherwise the views are added to the
// form and also stored in the screen's members, which later methods dereference without a null
// check of their own.
ui::ViewPtr payeeFormLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    auto* screen = dynamic_cast<TransferCardAddViewController*>(&owner);
    if (!screen) return root;
    auto target = owner.shared_from_this();
    screen->scrollview = ui::makeView<ui::ScrollView>(root->bounds());
    screen->scrollview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(screen->scrollview);
    ui::View& form = *screen->scrollview;
    auto caption = [&](double y, const char* text) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 80, 30));
        label->setText(text);
        form.addSubview(label);
    };
    caption(10, "收款人");
    screen->cardName = ui::makeView<ui::TextField>(ui::Rect(90, 10, 220, 30));
    screen->cardName->setPlaceholder(TransferCardAddViewController::kNamePrompt);
    form.addSubview(screen->cardName);
    caption(45, "银行卡号");
    screen->cardNo = ui::makeView<LongNumberField>(ui::Rect(90, 45, 220, 30));
    screen->cardNo->setPlaceholder(TransferCardAddViewController::kCardPrompt);
    form.addSubview(screen->cardNo);
    caption(80, "确认卡号");
    screen->cardNo2 = ui::makeView<LongNumberField>(ui::Rect(90, 80, 220, 30));
    screen->cardNo2->setPlaceholder(TransferCardAddViewController::kCardAgainPrompt);
    form.addSubview(screen->cardNo2);
    // The bank and places are filled only by the pickers.
    auto pickerLine = [&](double y, const char* text, const char* prompt, const char* action) {
        caption(y, text);
        // The field is disabled and the button beside it opens the picker. The field spans 90 to
        // 240 and the button 245 to 310, so the row ends where the 220-wide fields above it end.
        auto field = ui::makeView<ui::TextField>(ui::Rect(90, y, 150, 30));
        field->setPlaceholder(prompt);
        field->setEnabled(false);
        form.addSubview(field);
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(245, y, 65, 30));
        button->setTitle(std::string("选择"));
        button->setAccessibilityLabel(prompt);
        button->addTarget(target, action, ui::ControlEventTouchUpInside);
        form.addSubview(button);
        return field;
    };
    screen->bankTxt = pickerLine(115, "收款银行", TransferCardAddViewController::kBankPrompt, "selectBtnClick:");
    screen->bankProvinceTxt =
        pickerLine(150, "开户省份", TransferCardAddViewController::kProvincePrompt, "selectProvinceClick:");
    screen->bankCityTxt = pickerLine(185, "开户城市", TransferCardAddViewController::kCityPrompt, "selectCityClick:");
    screen->bankNameTxt = pickerLine(220, "开户支行", TransferCardAddViewController::kBranchPrompt, "selectBranchClick:");
    screen->submitBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 270, 300, 40));
    screen->submitBtn->setTitle(std::string(TransferCardAddViewController::kSubmit));
    screen->submitBtn->setTitleColor(ui::Color::white());
    screen->submitBtn->addTarget(target, "addbtnClick:", ui::ControlEventTouchUpInside);
    form.addSubview(screen->submitBtn);
    return root;
}

// Dereferences the field, so it must exist. For the disabled picker fields, empty text means that
// no name has been set by a choice.
bool empty(const std::shared_ptr<ui::TextField>& field) { return field->text().empty(); }

}  // namespace

void TransferCardAddViewController::registerClass() {
    fnd::Registry::define<TransferCardAddViewController>("TransferCardAddViewController")
        .method("setViewType:", [](TransferCardAddViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.setViewType(int(a.at(0).intValue()));
        })
        .method("selectBtnClick:", [](TransferCardAddViewController& s, const fnd::Arguments&) { s.selectBtnClick(); })
        .method("selectProvinceClick:",
                [](TransferCardAddViewController& s, const fnd::Arguments&) { s.selectProvinceClick(); })
        .method("selectCityClick:", [](TransferCardAddViewController& s, const fnd::Arguments&) { s.selectCityClick(); })
        .method("selectBranchClick:",
                [](TransferCardAddViewController& s, const fnd::Arguments&) { s.selectBranchClick(); })
        .method("addbtnClick:", [](TransferCardAddViewController& s, const fnd::Arguments&) { s.addbtnClick(); })
        .method("swipGetCardNo", [](TransferCardAddViewController& s, const fnd::Arguments&) { s.swipGetCardNo(); });
    ui::LayoutRegistry::add("TransferCardAddViewController", payeeFormLayout);
}

void TransferCardAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("添加转账账户信息");
    // A null scrollview means the layout did not build the form, so the fields it would have
    // filled cannot be relied on and the setup below must be skipped.
    if (!scrollview) return;
    // The submit button ends at y 310 (270 + 40), so a height of 477 leaves 167 points of content
    // beneath it.
    scrollview->setContentSize(ui::Size{320, 477});
    initBackTitle("back");
    submitBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    submitBtn->layer().cornerRadius = 2;
    auto swipe = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 40, 30));
    swipe->setImage(ui::Image::named("cardSwipe.png"));
    swipe->setAccessibilityLabel("cardSwipe");
    swipe->addTarget(sharedSelf(), "swipGetCardNo", ui::ControlEventTouchUpInside);
    cardNo->setRightView(swipe);
    cardNo->setRightViewMode(ui::ViewMode::Always);
    // The name field reports its return key here, which textFieldShouldReturn uses to move on to
    // the card number.
    cardName->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<TransferCardAddViewController>()));
}

void TransferCardAddViewController::push(const std::shared_ptr<ui::ViewController>& picker) {
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void TransferCardAddViewController::selectBtnClick() {
    view()->endEditing(true);
    auto picker = fnd::make<BankSelectViewController>();
    // Set before the push, so the picker can answer as soon as it is shown; the weak pointer keeps
    // it from owning the form that opened it.
    picker->delegate = std::weak_ptr<BankSelectDelegate>(sharedSelf<TransferCardAddViewController>());
    push(picker);
}

void TransferCardAddViewController::selectProvinceClick() {
    view()->endEditing(true);
    auto picker = fnd::make<ProvinceSelectViewController>();
    picker->delegate = std::weak_ptr<ProvinceSelectDelegate>(sharedSelf<TransferCardAddViewController>());
    push(picker);
}

void TransferCardAddViewController::selectCityClick() {
    view()->endEditing(true);
    // Without a province the picker says so and returns by itself.
    auto picker = fnd::make<CitySelectViewController>();
    picker->provinceId = provinceId;
    picker->delegate = std::weak_ptr<CitySelectDelegate>(sharedSelf<TransferCardAddViewController>());
    push(picker);
}

void TransferCardAddViewController::selectBranchClick() {
    view()->endEditing(true);
    auto picker = fnd::make<BankBranchSelectViewController>();
    // The bank, province and city codes go in before the push, with the values they have at the
    // moment of the tap.
    picker->bankId = bankId;
    picker->provinceId = provinceId;
    picker->cityId = cityId;
    picker->delegate = std::weak_ptr<BankBranchSelectDelegate>(sharedSelf<TransferCardAddViewController>());
    push(picker);
}

// A new choice replaces only its own text and code.
void TransferCardAddViewController::setTheBank(const fnd::Value& bank) {
    bankTxt->setText(bank["bankName"].stringValue());
    bankId = bank["bankId"].stringValue();
}

void TransferCardAddViewController::setTheProvince(const fnd::Value& province) {
    bankProvinceTxt->setText(province["provinceName"].stringValue());
    provinceId = province["provinceCode"].stringValue();
}

void TransferCardAddViewController::setTheCity(const fnd::Value& city) {
    bankCityTxt->setText(city["cityName"].stringValue());
    cityId = city["cityCode"].stringValue();
}

void TransferCardAddViewController::setTheBankBranch(const fnd::Value& branch) {
    // A branch record uses the same keys as a bank record, bankName and bankId, but here they
    // describe the branch: they go to bankNameTxt and branchId, not to bankTxt and bankId.
    bankNameTxt->setText(branch["bankName"].stringValue());
    branchId = branch["bankId"].stringValue();
}

void TransferCardAddViewController::swipGetCardNo() {
    banking::readCardNumberInto(cardRead_, sharedSelf<ui::ViewController>(), cardNo, cardNo2);
}

void TransferCardAddViewController::showInfo() {
    // The name is tested apart from the rest because a missing name also moves the focus to its
    // field.
    if (empty(cardName)) {
        showErrorMsg("收款人姓名不得为空");
        cardName->becomeFirstResponder();
        return;
    }
    // The province may stay empty.
    if (!road::passChecks({{[&] { return empty(bankTxt); }, "收款银行不得为空"},
                           {[&] { return empty(cardNo); }, "银行卡号不得为空"},
                           {[&] { return !StringAdditions::isBankCardNumber(cardNo->numberText()); }, "请输入正确卡号"},
                           {[&] { return cardNo->numberText() != cardNo2->numberText(); }, "两次卡号不一致"},
                           {[&] { return empty(bankCityTxt); }, "收款银行城市不得为空"},
                           {[&] { return empty(bankNameTxt); }, "支行名称不得为空"}})) {
        return;
    }
    // The alert answers through alertViewDidDismissWithButtonIndex, which recognises it by
    // kConfirmTitle, so the title used here and there must stay the same.
    fnd::make<ui::AlertView>(kConfirmTitle, "您确定添加的收款银行卡卡号为：" + cardNo->text() + "吗？",
                             weakSelf<TransferCardAddViewController>(), std::string("取消"),
                             std::vector<std::string>{"确定"})
        ->show();
}

// Joins the visible texts with the codes kept from the pickers. The card number comes from
// numberText, the form that showInfo checked and compared. The province contributes its name
// alone, which may be empty; its code serves the pickers and is not part of the record.
ModelBankCard TransferCardAddViewController::payeeRecord() const {
    ModelBankCard payee;
    payee.cardCardNo = cardNo->numberText();
    payee.cardBankName = bankTxt->text();
    payee.cardProv = bankProvinceTxt->text();
    payee.cardCity = bankCityTxt->text();
    payee.cardBranchName = bankNameTxt->text();
    payee.cardUserName = cardName->text();
    payee.bankCityId = cityId;
    payee.bankId = bankId;
    payee.branchBankId = branchId;
    payee.remark = std::string();
    return payee;
}

void TransferCardAddViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 stands for 确定; cancelling, or the dismissal of an alert with another title, leaves
    // the form as it is.
    if (alert.title() != kConfirmTitle || buttonIndex != 1) return;
    auto transfer = std::dynamic_pointer_cast<TransferViewController>(
        ui::LayoutRegistry::createScreen("TransferViewController"));
    if (!transfer) return;
    // View type and card are set before the push, so the transfer screen has them when it appears.
    // The record is read from the fields now, after the dismissal.
    transfer->setViewType(viewType);
    transfer->setTheBankCard(payeeRecord());
    push(transfer);
}

bool TransferCardAddViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == cardName.get()) focusLater(cardNo);
    return true;
}

void TransferCardAddViewController::focusLater(const std::shared_ptr<ui::TextField>& field) {
    // The block holds the field weakly, so a field destroyed within the 0.1 seconds is neither
    // kept alive by it nor focused. The wait also lets textFieldShouldReturn give its answer
    // before the focus moves.
    std::weak_ptr<ui::TextField> weak = field;
    fnd::performAfterDelay(sharedSelf(), "becomeFirstResponder", {}, fnd::fromSeconds(kFocusDelaySeconds), [weak] {
        if (auto next = weak.lock()) next->becomeFirstResponder();
    });
}
