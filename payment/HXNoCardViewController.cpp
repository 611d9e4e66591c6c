/*
 * Builds the card form, keeps its visible fields in step with the chosen card type, and turns the
 * entries into one encrypted text. The layout creates the controls and stores them in the screen's
 * members, which viewDidLoad and the handlers then use without looking them up. cardTypeValue, set
 * by the segment switch, decides both which fields nextStep requires and which ones dataString
 * joins. The card number is grouped with spaces while it is typed, and the spaces are taken out
 * again before its length is judged and before it is sent. The result leaves through
 * hxNoCardPayInfo, which has to be set before the payer confirms.
 */
#include "payment/HXNoCardViewController.h"

#include "common/ImageCategories.h"
#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/StringAdditions.h"
#include "protocol/crypto/RSAEnc.h"

namespace {

constexpr const char* kEncryptionFailed = "卡信息加密失败，请稍后重试";

// Places an input in the right-hand column. Its placeholder doubles as the error message that
// nextStep shows when the field is blank, so it must read as an instruction.
std::shared_ptr<ui::TextField> field(const ui::ViewPtr& root, double y, const char* placeholder) {
    auto f = ui::makeView<ui::TextField>(ui::Rect(105, y, 200, 34));
    f->setPlaceholder(placeholder);
    f->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(f);
    return f;
}

std::shared_ptr<ui::Label> caption(const ui::ViewPtr& root, double y, const char* text) {
    auto l = ui::makeView<ui::Label>(ui::Rect(15, y, 90, 34));
    l->setText(text);
    root->addSubview(l);
    return l;
}

// Builds the view for whatever owner is passed in, but connects actions and members just when that
// owner is this screen. The action strings have to match the names in registerClass letter for
// letter, including the colon of "segmentAction:".
ui::ViewPtr noCardLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<HXNoCardViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 504));
    root->setBackgroundColor(ui::Color::white());
    caption(root, 10, "支付金额");
    auto money = ui::makeView<ui::Label>(ui::Rect(105, 10, 200, 34));
    root->addSubview(money);
    auto type = ui::makeView<ui::SegmentedControl>(ui::Rect(15, 50, 290, 30), std::vector<std::string>{"信用卡", "储蓄卡"});
    // Segment 0 is the credit card, which agrees with the fields shown at first and with the
    // cardTypeValue set in viewDidLoad. The three must change together.
    type->setSelectedSegmentIndex(0);
    root->addSubview(type);
    caption(root, 88, "手机号");
    auto tele = field(root, 88, "请输入银行预留手机号");
    tele->setKeyboardType(ui::KeyboardType::NumberPad);
    caption(root, 128, "姓名");
    auto name = field(root, 128, "请输入持卡人姓名");
    caption(root, 168, "身份证号");
    auto id = field(root, 168, "请输入持卡人身份证号");
    caption(root, 208, "卡号");
    auto card = field(root, 208, "请输入银行卡号");
    card->setKeyboardType(ui::KeyboardType::NumberPad);
    auto cvnLabel = caption(root, 248, "CVN2");
    auto cvn = field(root, 248, "请输入卡背面末三位数字");
    cvn->setKeyboardType(ui::KeyboardType::NumberPad);
    caption(root, 288, "有效期");
    auto validity = field(root, 288, "请输入卡片有效期(月年)");
    validity->setKeyboardType(ui::KeyboardType::NumberPad);
    // The password takes the same place as the CVN2 input at 248 and starts hidden. segmentAction
    // shows one of the two at a time.
    auto pass = field(root, 248, "请输入银行卡密码");
    pass->setSecureTextEntry(true);
    pass->setKeyboardType(ui::KeyboardType::NumberPad);
    pass->setHidden(true);
    auto next = ui::makeView<ui::Button>(ui::Rect(15, 340, 290, 40));
    next->setTitle("确认支付");
    root->addSubview(next);
    if (screen) {
        auto self = owner.shared_from_this();
        type->addTarget(self, "segmentAction:", ui::ControlEventValueChanged);
        next->addTarget(self, "nextStep", ui::ControlEventTouchUpInside);
        screen->money = money;
        screen->cardType = type;
        screen->teleNo = tele;
        screen->name = name;
        screen->identification = id;
        screen->cardNo = card;
        screen->CVN2Label = cvnLabel;
        screen->CVN2 = cvn;
        screen->validity = validity;
        screen->password = pass;
        screen->nextBtn = next;
    }
    return root;
}

bool blank(const std::shared_ptr<ui::TextField>& f) { return !f || StringAdditions::isEmpty(fnd::Value(f->text())); }

}  // namespace

void HXNoCardViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<HXNoCardViewController>("HXNoCardViewController")
        .method("segmentAction:", [](HXNoCardViewController& s, const fnd::Arguments&) { s.segmentAction(); })
        .method("nextStep", [](HXNoCardViewController& s, const fnd::Arguments&) { s.nextStep(); })
        .method("foldKeyboard", [](HXNoCardViewController& s, const fnd::Arguments&) { s.foldKeyboard(); });
    ui::LayoutRegistry::add("HXNoCardViewController", noCardLayout);
}

// The pattern repeats every ten characters, two groups of four with their spaces. "6222" has
// length 4 and gets a space; "6222 0212" has length 9 and gets the next one; at 14 and 19 it
// happens again.
std::string HXNoCardViewController::perForthAddWhiteSpace(const std::string& text) {
    const size_t length = fnd::text::utf16Length(text);
    return length % 10 == 4 || length % 10 == 9 ? text + " " : text;
}

// Looks at single bytes, so full-width digits fail too: their UTF-8 bytes lie outside '0' to '9'.
bool HXNoCardViewController::decimalCheck(const std::string& text) {
    for (char c : text)
        if (c != ' ' && (c < '0' || c > '9')) return false;
    return true;
}

// The order of the values is the order in the joined text, so it must not change. Each value is
// paired with the message for a "|" found in it; the type is a number made here and needs none. A
// credit card gives seven parts and a debit card six.
FieldJoin::Joined HXNoCardViewController::dataString(const CardData& d) {
    std::vector<FieldJoin::Value> values{{d.teleNo, "请输入正确的手机号"},
                                         {d.name, "持卡人姓名不能含有“|”"},
                                         {d.identification, "请输入正确的身份证号码"},
                                         {std::to_string(d.cardType), ""},
                                         {fnd::text::replaceAll(d.cardNo, " ", ""), "卡号只能为数字"}};
    if (d.cardType == kDebitCard) {
        values.push_back({d.password, "银行卡密码不能含有“|”"});
    } else {
        values.push_back({d.cvn2, "卡背面末三位数字不能含有“|”"});
        values.push_back({d.validity, "卡片有效期不能含有“|”"});
    }
    return FieldJoin::join("|", values);
}

void HXNoCardViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("无卡支付");
    // Set again on each load, because a freshly built layout starts on the credit card segment
    // whatever was chosen before.
    cardTypeValue = kCreditCard;
    // The amount is read from the shared order once, at load, so the order must be filled in
    // before this screen opens.
    money->setText(Money::yuanText(ModelQmOrder::shareModelOrder()->orderAmount) + "元");
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
    auto self = weakSelf<HXNoCardViewController>();
    for (const auto& f : {password, cardNo, teleNo, name, identification, CVN2, validity}) f->setDelegate(self);
}

// Drops the references to the controls, which the next load replaces with new ones. The payment
// callback is kept, as no layout would supply it again.
void HXNoCardViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    password.reset(), cardNo.reset(), teleNo.reset(), name.reset(), identification.reset(), CVN2.reset();
    validity.reset(), CVN2Label.reset(), money.reset(), nextBtn.reset(), cardType.reset();
}

// Shows the fields of the chosen type and records the type for nextStep. Text in a field that gets
// hidden is not cleared; dataString leaves it out by type.
void HXNoCardViewController::segmentAction() {
    const int segment = cardType->selectedSegmentIndex();
    // An index that is neither segment, such as a control with no selection, leaves the form and
    // the type unchanged.
    if (segment != 0 && segment != 1) return;
    const bool credit = segment == 0;
    CVN2->setHidden(!credit);
    CVN2Label->setHidden(!credit);
    validity->setHidden(!credit);
    password->setHidden(credit);
    cardTypeValue = credit ? kCreditCard : kDebitCard;
}

void HXNoCardViewController::foldKeyboard() {
    // Ends editing for the whole key window, so it need not know which field has the keyboard.
    if (auto window = ui::Application::shared()->keyWindow()) window->endEditing(true);
}

bool HXNoCardViewController::textFieldShouldReturn(ui::TextField& f) {
    f.resignFirstResponder();
    return true;
}

// Typing at the end of the card number first closes a finished group of four with a space; the change is
// applied here, after that space, so the groups stay whole. A 21st digit is refused; deleting always goes.
bool HXNoCardViewController::textFieldShouldChangeCharacters(ui::TextField& f, fnd::text::Range range,
                                                             const std::string& replacement) {
    // The screen is the delegate of seven fields, and the grouping applies to the card number
    // alone.
    if (&f != cardNo.get()) return true;
    if (replacement == "\n") {
        f.resignFirstResponder();
        return false;
    }
    // An empty replacement is a deletion, left to the field. After the space of "6222 " is
    // deleted, the next digit typed brings it back.
    if (replacement.empty()) return true;
    const std::string grouped = perForthAddWhiteSpace(f.text());
    // A full field holds 20 digits and 4 spaces, 24 characters. Since 24 modulo 10 is 4, grouping
    // makes it 25 and the input is refused. At 23 characters nothing is appended, so the 20th
    // digit still fits. The test comes before the position is looked at, so it also stops
    // insertions in the middle.
    if (fnd::text::utf16Length(grouped) > kMaxCardNoLength) return false;
    // An edit before the end is applied by the field itself, without moving the spaces.
    if (range.location < fnd::text::utf16Length(f.text())) return true;
    f.setText(grouped + replacement);
    // The text was already set above; returning true would make the field insert the replacement a
    // second time.
    return false;
}

// Stops at the first failed check with one message, blank fields first and then the formats, so
// the order of the checks decides what the payer reads.
void HXNoCardViewController::nextStep() {
    const bool credit = cardTypeValue == kCreditCard;
    std::vector<std::shared_ptr<ui::TextField>> required{teleNo, name, identification, cardNo};
    // Just the visible fields are required. Asking for a hidden one would block the payer with a
    // message about a field that is not on the screen.
    if (credit) required.insert(required.end(), {CVN2, validity});
    else required.push_back(password);
    for (const auto& f : required) {
        if (blank(f)) {
            showErrorMsg(f->placeholder());
            return;
        }
    }
    if (!StringAdditions::isPhoneNumberString(teleNo->text())) {
        showErrorMsg("请输入正确的手机号");
        return;
    }
    if (!StringAdditions::isIDCardNumber(fnd::text::uppercase(identification->text()))) {
        showErrorMsg("请输入正确的身份证号码");
        return;
    }
    // Runs on the text with its spaces, which decimalCheck skips. It comes before the length check
    // so that a letter is reported as a letter and not as a bad number.
    if (!decimalCheck(cardNo->text())) {
        showErrorMsg("卡号只能为数字");
        return;
    }
    if (!StringAdditions::isBankCardNumber(fnd::text::replaceAll(cardNo->text(), " ", ""))) {
        showErrorMsg(kBadCardNumber);
        return;
    }
    // Filled by position, so the arguments must follow the declaration order of CardData. Except
    // for the type they are all strings, and the compiler would not notice two of them swapped.
    CardData data{cardTypeValue, teleNo->text(), name->text(), identification->text(), cardNo->text(),
                  CVN2->text(), validity->text(), password->text()};
    // A "|" typed into a field would shift the fields after it: refused with that field's message.
    const auto joined = dataString(data);
    if (!joined.text) {
        showErrorMsg(joined.refusal);
        return;
    }
    const std::string key = fnd::Settings::current().text(kPublicKeySetting).value_or("");
    const auto encrypted = RSAEnc::encryptString(*joined.text, key);
    if (!encrypted) {
        showErrorMsg(kEncryptionFailed);
        return;
    }
    const std::string card = fnd::text::replaceAll(cardNo->text(), " ", "");
    if (hxNoCardPayInfo) hxNoCardPayInfo(*encrypted, card, password->text());
}
