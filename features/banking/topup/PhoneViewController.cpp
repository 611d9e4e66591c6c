/*
 * Builds a top-up form in code, gathers a phone number and an amount, and turns them into a
 * road::OrderForm for road::pay. viewDidLoad wires the buttons to action names that registerClass
 * maps to methods, so both must agree. The number is typed, taken from the contacts or copied from
 * the user's account; the amount comes from a picker that reports back through the delegate
 * methods. chargeMoney is the amount that gets ordered and czMoney merely shows its text, so the
 * two must change together.
 */
#include "features/banking/topup/PhoneViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "features/banking/account/BoundCards.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "protocol/GlobalInfo.h"
#include "protocol/StringAdditions.h"

void PhoneViewController::registerClass() {
    fnd::Registry::define<PhoneViewController>("PhoneViewController")
        .method("nextClick:", [](PhoneViewController& s, const fnd::Arguments&) { s.nextStep(); })
        .method("buttonClick:", [](PhoneViewController& s, const fnd::Arguments& a) {
            // The tapped view arrives as the first argument. Without one, or with something that
            // is not a view, sender is null and the tap is ignored.
            auto sender = a.empty() ? nullptr : std::dynamic_pointer_cast<ui::View>(a.at(0).handle());
            if (sender) s.buttonClick(sender->tag());
        })
        .method("pickAbClick:", [](PhoneViewController& s, const fnd::Arguments&) { s.pickAbClick(); })
        .method("pickSelf:", [](PhoneViewController& s, const fnd::Arguments&) { s.pickSelf(); });
}

void PhoneViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    initHelp(std::string("mobile"));
    const ui::Size size = view()->bounds().size;
    scroll = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, size.width, size.height));
    scroll->setContentSize(scroll->frame().size);
    view()->addSubview(scroll);
    back = ui::makeView<ui::View>(ui::Rect(10, 10, size.width - 20, 150));
    back->setBackgroundColor(ui::Color::white());
    back->layer().cornerRadius = 8;
    scroll->addSubview(back);
    // Builds one row: an 80-wide caption at x 10 and a 120-wide field at x 90. The field ends at
    // 210, which leaves 5 points before the side buttons at 215. Rows are added to back, so back
    // must be created before the first call.
    auto line = [&](double y, const char* caption, const char* prompt) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 80, 35));
        label->setText(caption);
        back->addSubview(label);
        auto field = ui::makeView<ui::TextField>(ui::Rect(90, y, 120, 35));
        field->setPlaceholder(prompt);
        back->addSubview(field);
        return field;
    };
    czPhoneNumber = line(10, "手机号码", kNumberPrompt);
    czPhoneNumber2 = line(55, "确认号码", kConfirmPrompt);
    for (const auto& field : {czPhoneNumber, czPhoneNumber2}) {
        field->setKeyboardType(ui::KeyboardType::NumberPad);
        field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<PhoneViewController>()));
    }
    auto contacts = ui::Button::make(ui::ButtonType::Custom, ui::Rect(215, 10, 75, 35));
    contacts->setTitle(std::string(kContacts));
    contacts->addTarget(sharedSelf(), "pickAbClick:", ui::ControlEventTouchUpInside);
    back->addSubview(contacts);
    auto own = ui::Button::make(ui::ButtonType::Custom, ui::Rect(215, 55, 75, 35));
    own->setTitle(std::string(kOwnNumber));
    own->addTarget(sharedSelf(), "pickSelf:", ui::ControlEventTouchUpInside);
    back->addSubview(own);
    czMoney = line(100, kAmount, "");
    czMoney->setEnabled(false);
    // The amount field is disabled, so this button with the same frame takes the tap in its place.
    // It is added after the field so that it lies above it.
    auto amount = ui::Button::make(ui::ButtonType::Custom, czMoney->frame());
    amount->setTag(AmountTag);
    amount->setAccessibilityLabel("选择充值金额");
    amount->addTarget(sharedSelf(), "buttonClick:", ui::ControlEventTouchUpInside);
    back->addSubview(amount);
    submitBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 175, size.width - 20, 40));
    submitBtn->setTitle(std::string(kSubmit));
    submitBtn->setTitleColor(ui::Color::white());
    submitBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    submitBtn->layer().cornerRadius = 2;
    submitBtn->addTarget(sharedSelf(), "nextClick:", ui::ControlEventTouchUpInside);
    scroll->addSubview(submitBtn);

    // Key and shown text are set as a pair, so going on without opening the picker orders the
    // amount on screen.
    chargeMoney = "100";
    czMoney->setText("￥100元");
    const fnd::Value stored = GlobalInfo::getGFileObjectDictionaryByKey(kStoredNumber);
    // The stored number fills the first field alone; the confirmation stays empty, and nextStep
    // refuses the order until the two match.
    if (stored.isText() && !stored.stringValue().empty()) czPhoneNumber->setText(stored.stringValue());
}

void PhoneViewController::buttonClick(int tag) {
    if (tag != AmountTag) return;
    for (const auto& field : {czPhoneNumber, czPhoneNumber2}) {
        if (field->isFirstResponder()) field->resignFirstResponder();
    }
    showPickerView();
}

void PhoneViewController::showPickerView() {
    view()->endEditing(true);
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<PhoneViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

fnd::Array PhoneViewController::customPickerSourceArray(CustomPickerView&) {
    // The result holds one element, the dictionary of amounts. A list that is missing or of
    // another type becomes an empty dictionary, so the picker still receives the type it is given
    // otherwise.
    const fnd::Value amounts = getDataList("PhoneCharge");
    return fnd::Array{amounts.isDictionary() ? amounts : fnd::Value(fnd::Dictionary{})};
}

void PhoneViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    // Hiding comes before the test for empty results, so the picker closes even when nothing was
    // chosen, and the former amount stays. The value is the text to show and the key is the amount
    // to order, as in "￥100元" and "100".
    if (pickerShadowView) pickerShadowView->showContentView(false);
    if (keys.empty() || values.empty()) return;
    czMoney->setText(values[0].stringValue());
    chargeMoney = keys[0].stringValue();
}

void PhoneViewController::customPickerViewHide(CustomPickerView&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

void PhoneViewController::pickAbClick() {
    // The member keeps the contacts picker alive after this method returns. The block holds the
    // screen weakly, because the screen owns the picker and a strong capture could form a cycle;
    // if the screen is gone, the result is dropped.
    picker_ = fnd::make<ZkPickContactsInfo>();
    picker_->pickContactsPhone([weak = weakSelf<PhoneViewController>()](const std::string&, const std::string& phone) {
        auto self = weak.lock();
        if (!self) return;
        self->czPhoneNumber->setText(phone);
        self->czPhoneNumber2->setText(phone);
        self->view()->endEditing(true);
        // The picker is still running this block: it is let go once the block has returned.
        fnd::RunLoop::main().performAfterDelay(fnd::Duration::zero(), [weak] {
            if (auto screen = weak.lock()) screen->picker_.reset();
        });
    });
}

void PhoneViewController::pickSelf() {
    const std::string own = banking::userMobileNo();
    czPhoneNumber->setText(own);
    czPhoneNumber2->setText(own);
}

bool PhoneViewController::textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                                          const std::string&) {
    // With 10 bytes in the field the next digit is accepted and makes 11; at 11 an insertion,
    // whose range length is 0, is refused.
    return field.text().size() <= 10 || range.length == 1;
}

bool PhoneViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void PhoneViewController::nextStep() {
    const std::string number = czPhoneNumber->text();
    if (!road::passChecks({{[&] { return number.empty(); }, "请输入要充值的手机号码!"},
                           {[&] { return !StringAdditions::isPhoneNumberString(number); }, "请输入正确的手机号！"},
                           {[&] { return number != czPhoneNumber2->text(); }, "两次手机号码不匹配"}},
                          road::alert("提示", "确定"))) {
        return;
    }
    road::OrderForm form;
    form.orderType = 1;
    form.merchantId = "0001000001";
    form.merchantName = kTitle;
    // This is the user's own account number, while the number to top up travels in orderDesc; they
    // differ when the user pays for another phone.
    form.mobileNo = banking::userMobileNo();
    form.productId = "0000000000";
    form.amount = Money::exactFen(chargeMoney).value_or(0);  // the list's key, in yuan
    form.orderDesc = number;
    form.orderRemark = "备注";
    form.needHandsign = false;
    form.payWays = {road::kAccountWay, road::kCardWay};
    road::pay(*this, form);
}
