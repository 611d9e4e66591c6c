/*
 * Shows the user's settlement account and runs the forms that add or change it. The display screen
 * queries one card, keeps its record and hands it to the edit form, or opens the add form when it
 * has none. Both forms share one base, whose pickers report each choice back through delegate
 * calls that store the shown name and its code together. Saving checks the fields, sends the bind
 * request and, on success, pushes a new display screen that queries again.
 */
#include "features/banking/account/SettlementAccount.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ZkBarButtonItem.h"
#include "features/banking/account/BankIcon.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/account/CardNumberText.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "protocol/StringAdditions.h"

namespace {

// One labelled line of a form: the caption and the field.
std::shared_ptr<ui::TextField> addLine(ui::View& parent, double y, const std::string& caption,
                                       const std::string& prompt, bool editable) {
    auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 90, 30));
    label->setText(caption);
    parent.addSubview(label);
    // An editable field ends at x 310. A read-only one ends at 230, which leaves room for a picker
    // button starting at 235.
    auto field = ui::makeView<ui::TextField>(ui::Rect(100, y, editable ? 210 : 130, 30));
    field->setPlaceholder(prompt);
    field->setEnabled(editable);
    parent.addSubview(field);
    return field;
}

std::shared_ptr<ui::Button> redButton(const std::string& title, ui::Rect frame) {
    auto button = ui::Button::make(ui::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    button->layer().cornerRadius = 2;
    return button;
}

// A field that was never created counts as empty, so the form's checks can run without testing the
// pointer first.
bool empty(const std::shared_ptr<ui::TextField>& field) { return !field || field->text().empty(); }

}  // namespace

// ---- display

void BankCardInfoViewController::registerClass() {
    fnd::Registry::define<BankCardInfoViewController>("BankCardInfoViewController")
        .method("goBack", [](BankCardInfoViewController& s, const fnd::Arguments&) { s.goBack(); });
}

void BankCardInfoViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    // Takes the base name of the image pair: "edit" uses edit.png normally and edit_a.png while
    // pressed. The button comes back together with an 8-point spacer, ready to be set as a list of
    // bar items.
    auto barButton = [&](const std::string& image, ui::Control::Action action) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 20, 17));
        button->setBackgroundImage(ui::Image::named(image + ".png"));
        button->setBackgroundImage(ui::Image::named(image + "_a.png"), ui::ControlStateHighlighted);
        button->setAccessibilityLabel(image);
        button->addAction(std::move(action));
        auto space = fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::FixedSpace, nullptr, "");
        space->width = 8;
        return std::vector<std::shared_ptr<ui::BarButtonItem>>{space, fnd::make<ZkBarButtonItem>(button)};
    };
    navigationItem()->setLeftBarButtonItems(barButton("back5", [this] { goBack(); }));
    navigationItem()->setRightBarButtonItems(barButton("edit", [this] { editBankCard(); }));

    ui::View& form = *view();
    cardNameTextField = addLine(form, 20, "开户名", "", false);
    bankTextField = addLine(form, 60, "开户银行", "", false);
    proviceTextField = addLine(form, 100, "省份", "", false);
    cityTextField = addLine(form, 140, "城市", "", false);
    bankBranchTextField = addLine(form, 180, "开户网点", "", false);
    cardNoTextField = addLine(form, 220, "银行卡号", "", false);
    phoneTextField = addLine(form, 260, "手机号码", "", false);
    // No picker buttons stand beside these read-only fields, so they are widened from 130 to the
    // full 210 points.
    for (const auto& field : {cardNameTextField, bankTextField, proviceTextField, cityTextField, bankBranchTextField,
                              cardNoTextField, phoneTextField}) {
        field->setFrame(ui::Rect(100, field->frame().origin.y, 210, 30));
    }

    // Asks for a single card from index 0, since the screen shows one account. The bind type "01"
    // is the one bindFields sends, so this query looks among the cards that the forms save.
    const fnd::Dictionary fields{{"mobileNo", banking::userMobileNo()},
                                 {"bindType", "01"},
                                 {"cardIdx", "0"},
                                 {"cardNum", "1"},
                                 {"obj_loading", "查询中,请稍等"}};
    road::send(*this, road::Request(kQuery, fields), [this](const fnd::Value& reply) {
        // No account on record yet: the fields stay empty and the edit button offers the add form.
        const fnd::Array* entries = reply["resultBean"].array();
        if (entries && !entries->empty() && (*entries)[0].isDictionary()) showEntry((*entries)[0]);
    });
}

// Keeps the whole record and not just the shown texts, because the edit form also needs the bank,
// branch, province and city codes in it. The phone number comes from the user info, not from the
// record.
void BankCardInfoViewController::showEntry(const fnd::Value& entry) {
    bankCardInfo = entry;
    phoneTextField->setText(banking::userMobileNo());
    cardNameTextField->setText(entry["name"].stringValue());
    proviceTextField->setText(entry["bankProvince"].stringValue());
    cityTextField->setText(entry["bankCity"].stringValue());
    bankTextField->setText(entry["bankName"].stringValue());
    bankBranchTextField->setText(entry["branchBankName"].stringValue());
    // Shown masked, as the card lists show a stored card; only the edit form, where it is typed, shows it whole.
    cardNoTextField->setText(banking::maskedCardNumber(entry["accountNo"].stringValue()));
}

// Goes to the root because this screen may have been pushed on top of a form after saving; a
// single step back would return to that form.
void BankCardInfoViewController::goBack() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void BankCardInfoViewController::editBankCard() {
    auto navigation = navigationController();
    if (!navigation) return;
    // showEntry stores the record, so a value that is no dictionary means there is nothing to edit
    // and the add form opens.
    if (!bankCardInfo.isDictionary()) {
        navigation->pushViewController(fnd::make<BankCardAddViewController>(), true);
        return;
    }
    auto edit = fnd::make<BankCardUpdateViewController>();
    // Must be set before the push, as the edit form reads it in viewDidLoad.
    edit->bankCardInfo = bankCardInfo;
    navigation->pushViewController(edit, true);
}

// ---- the add and edit forms

void SettlementFormBase::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(BankCardInfoViewController::kTitle);
    initBackItemWithImageName("back5");
    ui::View& form = *view();
    cardNameTextField = addLine(form, 10, "开户名", kNamePrompt, true);
    phoneTextField = addLine(form, 45, "手机号码", "", false);
    // The phone line has no picker button, so it gets the full width although it is read-only.
    phoneTextField->setFrame(ui::Rect(100, 45, 210, 30));
    cardNoTextField = addLine(form, 80, "银行卡号", kCardPrompt, true);
    cardNoConfirmTextField = addLine(form, 115, "确认卡号", kConfirmPrompt, true);
    bankTextField = addLine(form, 150, "开户银行", "", false);
    provinceTextField = addLine(form, 185, "省份", "", false);
    cityTextField = addLine(form, 220, "城市", "", false);
    bankBranchTextField = addLine(form, 255, "开户网点", "", false);
    cardNoTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    cardNoConfirmTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    // The order must match the rows of the bank, province, city and branch fields. The buttons are
    // placed by position alone, at y 150, 185, 220 and 255, so moving a row means changing both
    // places.
    const std::pair<const char*, void (SettlementFormBase::*)()> pickers[] = {
        {"选择银行", &SettlementFormBase::selectBank},
        {"选择省份", &SettlementFormBase::selectProvince},
        {"选择城市", &SettlementFormBase::selectCity},
        {"选择网点", &SettlementFormBase::selectBranch}};
    double y = 150;
    for (const auto& [title, choose] : pickers) {
        auto button = redButton(title, ui::Rect(235, y, 75, 30));
        // The binding is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding directly. The bare this avoids a cycle: the form owns its
        // view and the view owns the button.
        button->addAction([this, choose = choose] { (this->*choose)(); });
        form.addSubview(button);
        y += 35;
    }
    auto save = redButton(kSave, ui::Rect(10, 300, 300, 40));
    save->addAction([this] { saveBankInfo(); });
    form.addSubview(save);

    phoneTextField->setText(banking::userMobileNo());
    // The form is handed out as a weak pointer, so it must itself be held by a shared pointer when
    // the view loads. The two number fields get it as delegate for the grouping of typed digits.
    auto self = std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<SettlementFormBase>());
    cardNoTextField->setDelegate(self);
    cardNoConfirmTextField->setDelegate(self);
}

// The four select methods work alike: the picker gets a weak reference to this form, is pushed,
// and answers through the matching setThe… method.
void SettlementFormBase::selectBank() {
    auto picker = fnd::make<BankSelectViewController>();
    picker->delegate = std::weak_ptr<BankSelectDelegate>(sharedSelf<SettlementFormBase>());
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void SettlementFormBase::selectProvince() {
    auto picker = fnd::make<ProvinceSelectViewController>();
    picker->delegate = std::weak_ptr<ProvinceSelectDelegate>(sharedSelf<SettlementFormBase>());
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void SettlementFormBase::selectCity() {
    auto picker = fnd::make<CitySelectViewController>();
    // Copied as it stands at this moment, and empty until a province has been chosen or loaded
    // from a record.
    picker->provinceId = provinceId;
    picker->delegate = std::weak_ptr<CitySelectDelegate>(sharedSelf<SettlementFormBase>());
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void SettlementFormBase::selectBranch() {
    auto picker = fnd::make<BankBranchSelectViewController>();
    // The branch search depends on all three codes, and the picker receives copies, so bank,
    // province and city have to be chosen before it is opened.
    picker->bankId = bankId;
    picker->provinceId = provinceId;
    picker->cityId = cityId;
    picker->delegate = std::weak_ptr<BankBranchSelectDelegate>(sharedSelf<SettlementFormBase>());
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void SettlementFormBase::setTheBank(const fnd::Value& bank) {
    bankTextField->setText(bank["bankName"].stringValue());
    // This code serves the branch search only; the bind request sends the branch's code instead.
    bankId = bank["bankId"].stringValue();
}

// City and branch belong to the old province, so both are dropped, name and code together. The
// emptied fields then fail the checks in bindFields, which stops a save that would pair the new
// province with an old branch.
void SettlementFormBase::setTheProvince(const fnd::Value& province) {
    provinceTextField->setText(province["provinceName"].stringValue());
    provinceId = province["provinceCode"].stringValue();
    cityTextField->setText("");
    cityId.clear();
    bankBranchTextField->setText("");
    branchId.clear();
}

void SettlementFormBase::setTheCity(const fnd::Value& city) {
    cityTextField->setText(city["cityName"].stringValue());
    cityId = city["cityCode"].stringValue();
}

// A branch record carries its own code under the key "bankId". It goes into branchId so that the
// bank's code, needed for another branch search, is not overwritten.
void SettlementFormBase::setTheBankBranch(const fnd::Value& branch) {
    bankBranchTextField->setText(branch["bankName"].stringValue());
    branchId = branch["bankId"].stringValue();
}

// Puts in the group spaces while a number is typed. With "6222" in the field, the next digit
// arrives at position 4, and since (4 + 1) % 5 is 0, typing 0 gives "6222 0". The digit after it
// arrives at position 6 and goes in unchanged.
bool SettlementFormBase::textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                                         const std::string& replacement) {
    if (&field != cardNoTextField.get() && &field != cardNoConfirmTextField.get()) return true;
    // An empty replacement is a deletion and is left to the field, so a group space can be deleted
    // like any other character.
    if (replacement.empty() || !banking::startsGroup(range.location)) return true;
    // The space goes first, then the typed character after it, at the end where typing goes on.
    field.setText(field.text() + " " + replacement);
    // The text was set by code and the field is told not to insert the character itself, so the
    // editing event is sent by hand for whoever listens to changes.
    field.sendActionsForControlEvents(ui::ControlEventEditingChanged);
    return false;
}

void SettlementFormBase::saveBankInfo() {
    // The fields are collected by a callback that gives no dictionary when a check fails. The
    // display screen is pushed from the reply handler, not straight after sending.
    road::send(*this, road::Request(kBind).fill([this] { return bindFields(); }),
               [this](const fnd::Value&) { pushDisplay(); });
}

// Turns the form into the bind request's fields, or returns nothing when a check fails. The checks
// look at the shown names, not the codes, which works because each setter changes both together.
// The two card numbers are compared with their spaces, so both fields must be grouped the same
// way.
std::optional<fnd::Dictionary> SettlementFormBase::bindFields() {
    const bool passed = road::passChecks({
        {[&] { return empty(cardNameTextField); }, "银行账户名称不得为空"},
        {[&] { return empty(cardNoTextField); }, "银行卡号不得为空"},
        // 12 to 19 digits, the grouping spaces aside.
        {[&] { return !StringAdditions::isBankCardNumber(banking::withoutSpaces(cardNoTextField->text())); },
         "请输入正确卡号"},
        {[&] { return cardNoTextField->text() != cardNoConfirmTextField->text(); }, "两次卡号不一致"},
        {[&] { return empty(bankTextField); }, "收款银行不得为空"},
        {[&] { return empty(provinceTextField); }, "收款银行省份不得为空"},
        {[&] { return empty(cityTextField); }, "收款银行城市不得为空"},
        {[&] { return empty(bankBranchTextField); }, "开户行网点名称不得为空"},
    });
    if (!passed) return std::nullopt;
    // The value sent as "bankId" is the code of the chosen branch. The account number goes without
    // its grouping: "6222 0000 1111" is sent as "622200001111".
    return fnd::Dictionary{{"mobileNo", banking::userMobileNo()},
                           {"bankId", branchId},
                           {"accountNo", banking::withoutSpaces(cardNoTextField->text())},
                           {"cardIdx", cardIdx()},
                           {"bindType", "01"},
                           {"obj_loading", "操作中,请稍等..."}};
}

// Pushes a new screen instead of returning to an earlier one, because the query runs in
// viewDidLoad and only a newly loaded screen fetches the saved account.
void SettlementFormBase::pushDisplay() {
    if (auto navigation = navigationController())
        navigation->pushViewController(fnd::make<BankCardInfoViewController>(), true);
}

namespace {

// Registers a form under its name, with no methods to call by name.
template <class Form>
void defineForm(const char* name) {
    fnd::Registry::define<Form>(name);
}

}  // namespace

void BankCardAddViewController::registerClass() { defineForm<BankCardAddViewController>("BankCardAddViewController"); }

void BankCardUpdateViewController::registerClass() {
    defineForm<BankCardUpdateViewController>("BankCardUpdateViewController");
}

void BankCardUpdateViewController::viewDidLoad() {
    // Has to run first, since it creates the fields that are filled below.
    SettlementFormBase::viewDidLoad();
    const fnd::Value& entry = bankCardInfo;
    // The codes are restored along with the names. Without them the form would look complete, yet
    // the city and branch pickers would start from empty codes and an unchanged save would send an
    // empty branch code.
    provinceId = entry["bankProvinceId"].stringValue();
    cityId = entry["bankCityId"].stringValue();
    bankId = entry["bankId"].stringValue();
    branchId = entry["branchBankId"].stringValue();
    cardNameTextField->setText(entry["name"].stringValue());
    provinceTextField->setText(entry["bankProvince"].stringValue());
    cityTextField->setText(entry["bankCity"].stringValue());
    bankTextField->setText(entry["bankName"].stringValue());
    bankBranchTextField->setText(entry["branchBankName"].stringValue());
    // Grouped as if typed. Sixteen digits become 20 characters with the trailing space, so a digit
    // added at position 20 needs no further space: 21 % 5 is 1.
    cardNoTextField->setText(banking::groupedCardNumber(entry["accountNo"].stringValue()));
    // Copies the grouped text exactly, so an unchanged number passes the comparison in bindFields
    // without being typed again.
    cardNoConfirmTextField->setText(cardNoTextField->text());
}
