/*
 * Collects the details of a utility bill and starts its payment. Type, province, city and unit are
 * chosen in one shared picker: tempTextField names the field it serves, and publicPayLocate holds
 * the list last loaded from the server. Tapping a field without a loaded list requests the list
 * first, and handleList then reopens the field. Leaving the account field runs requestClassId and
 * then requestBalance, which supply the product id and contract number. nextStep checks the
 * inputs, billOrder turns them into an order form, and road::pay takes over from there.
 */
#include "features/life/PubicPay/PublicPayViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/FieldJoin.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/BarButtonItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kProvinces = "PUBGetProvList";
constexpr const char* kCities = "PUBGetCityList";
constexpr const char* kUnits = "PUBGetPayUnitList";
constexpr const char* kClassId = "PUBQueryClassId";
constexpr const char* kBalance = "PUBQueryBalance";
constexpr const char* kNoData = "暂无数据";

// Each reply carries its payload as JSON text in "data"; a balance entry with "retcode" "500" is the unit's
// refusal, with the reason in "err_msg".
road::ReplyCheck dataCheck(const char* application) {
    auto check = road::ReplyCheck::jsonInData(application, road::ReplyCheck::DataShape::Object);
    // The comparison goes through string_view so that the characters are compared, not the two
    // pointers.
    if (std::string_view(application) == kBalance) {
        check.statusFailsOn({"balances", 0, "retcode"}, "500", {"balances", 0, "err_msg"});
    }
    return check;
}

}  // namespace

// The order is also the order of the picker rows, and the first entry is the type set when the
// screen loads. The names must differ, since typeCode finds the code by name.
const std::vector<std::pair<std::string, std::string>>& PublicPayViewController::payTypedic() {
    static const std::vector<std::pair<std::string, std::string>> types = {
        {"电费", "c2680"}, {"水费", "c2670"}, {"煤气", "c2681"}};
    return types;
}

// Builds the order without touching the screen: either a form comes back, or nothing does and
// refusal holds the message to show. "35.80" becomes 3580 fen, which goes into both amount and
// orderDesc. "0.004" rounds to 0 and is refused with the amount prompt.
std::optional<road::OrderForm> PublicPayViewController::billOrder(const Bill& bill, std::string& refusal) {
    const auto typed = Money::read(bill.amount);
    const auto fen = typed ? Money::roundHalfUp(*typed, 2) : std::nullopt;
    // An amount that can be read but has no fen value passes this test on purpose: it gets the
    // amount refusal below instead of the prompt to enter one.
    if (!typed || (fen && *fen <= 0)) {
        refusal = kMoneyPrompt;
        return std::nullopt;
    }
    if (!fen || !Money::chargeable(*fen)) {  // beyond what an order carries
        refusal = ModelQmOrder::kAmountRefused;
        return std::nullopt;
    }
    // The ids come from the server and are sent with a "#" encoded; the account is typed, and a "#" in it
    // would shift the values after it, so it is refused with its field's prompt.
    const auto joined = FieldJoin::join("#", {FieldJoin::received(bill.provinceId),
                                              FieldJoin::received(bill.cityId),
                                              FieldJoin::received(bill.typeCode),
                                              FieldJoin::received(bill.unitId),
                                              FieldJoin::received(bill.productId),
                                              {bill.account, kAccountPrompt},
                                              FieldJoin::received(bill.contractNo)});
    // The joined text is positional: province, city, type, unit, product, account, contract
    // number. Changing the order or leaving out a value would change the meaning of those after
    // it.
    if (!joined.text) {
        refusal = joined.refusal;
        return std::nullopt;
    }
    road::OrderForm form;
    form.merchantName = "公共缴费";
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.merchantId = kMerchantId;
    form.amount = *fen;
    form.orderDesc = fnd::format("%lld", static_cast<long long>(*fen));
    form.blesstype = *joined.text;
    // The joined text travels in "blesstype" for both ways of paying, so the account fields are a
    // copy of the card fields.
    form.cardPayFields = {{"blesstype", *joined.text}};
    form.accountPayFields = form.cardPayFields;
    form.needHandsign = false;
    form.orderRemark = "";
    form.payWays = {road::kCardWay, road::kAccountWay};
    return form;
}

// The toolbar items call their actions by these names, so the texts here and in viewDidLoad must
// stay the same.
void PublicPayViewController::registerClass() {
    fnd::Registry::define<PublicPayViewController>("PublicPayViewController")
        .method("toolbarDone", [](PublicPayViewController& self, const fnd::Arguments&) { self.toolbarDone(); })
        .method("toolbarCancel", [](PublicPayViewController& self, const fnd::Arguments&) { self.toolbarCancel(); })
        .method("nextStep", [](PublicPayViewController& self, const fnd::Arguments&) { self.nextStep(); });
}

void PublicPayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("公共缴费");
    initHelp("gongjiao");
    const ui::Size size = view()->bounds().size;

    pickerView = ui::makeView<ui::PickerView>(ui::Rect(0, 0, size.width, 216));
    pickerView->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<PublicPayViewController>()));
    pickerView->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<PublicPayViewController>()));
    toolBar = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, size.width, ui::Toolbar::kHeight));
    toolBar->setItems({fnd::make<ui::BarButtonItem>("取消", ui::BarButtonItemStyle::Bordered, sharedSelf(), "toolbarCancel"),
                       fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, ""),
                       fnd::make<ui::BarButtonItem>("完成", ui::BarButtonItemStyle::Done, sharedSelf(), "toolbarDone")});

    // The table holds the members' addresses, so the loop can create each field in place. Its
    // order is the order on screen and in textField.
    const std::pair<std::shared_ptr<ui::TextField>*, const char*> fields[] = {
        {&publicPayType, kTypePrompt}, {&publicPayProvince, kProvincePrompt}, {&publicPayCity, kCityPrompt},
        {&publicPayUnit, kUnitPrompt}, {&account, kAccountPrompt},          {&money, kMoneyPrompt}};
    double y = 20;
    for (const auto& [field, prompt] : fields) {
        *field = ui::makeView<ui::TextField>(ui::Rect(20, y, size.width - 40, 36));
        (*field)->setPlaceholder(prompt);
        (*field)->setBorderStyle(ui::BorderStyle::RoundedRect);
        (*field)->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<PublicPayViewController>()));
        textField.push_back(*field);
        view()->addSubview(*field);
        y += 46;
    }
    // The type is filled in from the start, which is why the later checks don't ask for it.
    publicPayType->setText(payTypedic().front().first);
    account->setKeyboardType(ui::KeyboardType::NumbersAndPunctuation);
    money->setKeyboardType(ui::KeyboardType::DecimalPad);
    for (const auto& field : textField) textFeildIndent(*field);
    // These four fields are chosen from the picker; account and money keep a keyboard for typing.
    for (const auto& field : {publicPayType, publicPayProvince, publicPayCity, publicPayUnit}) {
        field->setInputView(pickerView);
        field->setInputAccessoryView(toolBar);
    }
    tempTextField = publicPayType;

    // Six fields with a step of 46 bring y from 20 to 296, so the button starts at 306.
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y + 10, size.width - 40, 44));
    nextBtn->setTitle(std::string("立即缴费"));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    nextBtn->addAction([this] { nextStep(); });
    view()->addSubview(nextBtn);
}

void PublicPayViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    for (auto* field : {&publicPayType, &publicPayProvince, &publicPayCity, &publicPayUnit, &account, &money}) {
        field->reset();
    }
    // textField and tempTextField share ownership of the fields, so resetting the members alone
    // would keep the views alive.
    textField.clear();
    tempTextField.reset();
    pickerView.reset();
    toolBar.reset();
    nextBtn.reset();
}

// Tells which array of the reply belongs to a field, and under which keys an entry keeps its name
// and id. Nothing comes back for null, nor for the type, account and money fields, which have no
// server list; callers use that to tell the two kinds apart.
std::optional<PublicPayViewController::ListKeys> PublicPayViewController::listKeysOf(const ui::TextField* field) const {
    if (!field) return std::nullopt;
    if (field == publicPayProvince.get()) return ListKeys{"provinces", "provinceName", "provinceId"};
    if (field == publicPayCity.get()) return ListKeys{"citys", "cityName", "cityId"};
    if (field == publicPayUnit.get()) return ListKeys{"payUnits", "payUnitName", "payUnitId"};
    return std::nullopt;
}

// Looks the code up by the text shown, so "水费" gives "c2670". The result is empty if no name
// matches or the view is unloaded.
std::string PublicPayViewController::typeCode() const {
    if (!publicPayType) return {};
    for (const auto& [name, code] : payTypedic()) {
        if (name == publicPayType->text()) return code;
    }
    return {};
}

// Decides whether a field may open now or must load its list first. The first tap on the province
// makes it tempTextField, sends requestProvince and returns false. When the list arrives,
// handleList stores it and focuses the field again; this time the field is the current one and the
// list is not empty, so the picker opens.
bool PublicPayViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    bool listLoaded = !publicPayLocate.empty();
    if (&field != tempTextField.get() || !listLoaded) {
        // The toolbar reaches the field being edited through tempTextField, so the old field gives
        // up the focus before the pointer moves on.
        if (tempTextField && tempTextField.get() != &field) tempTextField->resignFirstResponder();
        // The delegate call brings a plain reference, so the shared pointer to the same field is
        // looked up in textField.
        for (const auto& candidate : textField) {
            if (candidate.get() == &field) tempTextField = candidate;
        }
        // A list fetched before the switch belongs to another field and must not be offered for
        // this one.
        listLoaded = false;
    }
    if (!listLoaded) {
        if (&field == publicPayProvince.get()) {
            requestProvince();
            return false;
        }
        if (&field == publicPayCity.get()) {
            // The city list is requested by province id, so a province has to be chosen first; the
            // unit below needs both.
            if (road::passChecks({{[&] { return publicPayProvince->text().empty(); }, kProvincePrompt}})) requestCity();
            return false;
        }
        if (&field == publicPayUnit.get()) {
            if (road::passChecks({{[&] { return publicPayProvince->text().empty(); }, kProvincePrompt},
                                  {[&] { return publicPayCity->text().empty(); }, kCityPrompt}})) {
                requestUnit();
            }
            return false;
        }
    }
    // The picker's rows depend on tempTextField, so they are read again each time a field opens.
    pickerView->reloadAllComponents();
    // With no row selected, toolbarDone would have nothing to take over, so the first row is
    // preselected when there is one.
    if (pickerView->selectedRowInComponent(0) < 0 && pickerViewNumberOfRowsInComponent(*pickerView, 0) > 0) {
        pickerView->selectRow(0, 0, false);
    }
    return true;
}

void PublicPayViewController::textFieldDidEndEditing(ui::TextField& field) {
    if (&field == money.get()) {
        // The typed amount rounded half up to the fen, shown as it will be charged.
        const auto fen = Money::typedFen(money->text());
        // An amount that can't be read or is not above zero clears the field, and the empty-field
        // check in nextStep then asks for it.
        money->setText(fen && *fen > 0 ? Money::yuanText(*fen) : std::string());
        return;
    }
    if (&field != account.get()) return;
    // The lookup sends the ids chosen in the fields above, so it waits until those and the account
    // are filled in. It runs each time editing of the account ends.
    if (!road::passChecks({{[&] { return publicPayProvince->text().empty(); }, kProvincePrompt},
                           {[&] { return publicPayCity->text().empty(); }, kCityPrompt},
                           {[&] { return publicPayUnit->text().empty(); }, kUnitPrompt},
                           {[&] { return account->text().empty(); }, kAccountPrompt}})) {
        return;
    }
    requestClassId();
}

int PublicPayViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
    // The type field is served from the fixed table, the list fields from publicPayLocate; for the
    // other fields the picker has no rows.
    if (tempTextField && tempTextField == publicPayType) return int(payTypedic().size());
    if (listKeysOf(tempTextField.get())) return int(publicPayLocate.size());
    return 0;
}

std::string PublicPayViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    // Must come before the casts below, where a negative row would turn into a huge index.
    if (row < 0) return {};
    if (tempTextField && tempTextField == publicPayType) {
        return size_t(row) < payTypedic().size() ? payTypedic()[size_t(row)].first : std::string();
    }
    if (const auto keys = listKeysOf(tempTextField.get()); keys && size_t(row) < publicPayLocate.size()) {
        return road::textAt(publicPayLocate[size_t(row)], {keys->name});
    }
    return {};
}

void PublicPayViewController::toolbarDone() {
    const auto field = tempTextField;
    if (!field || !pickerView) return;
    const int row = pickerView->selectedRowInComponent(0);
    if (field == publicPayType) {
        if (row >= 0 && size_t(row) < payTypedic().size()) field->setText(payTypedic()[size_t(row)].first);
    } else if (const auto keys = listKeysOf(field.get()); keys && row >= 0 && size_t(row) < publicPayLocate.size()) {
        // The name goes into the field for the user and the id into its own member for the
        // requests. Both come from the same entry, so they must be set together.
        const fnd::Value& entry = publicPayLocate[size_t(row)];
        field->setText(road::textAt(entry, {keys->name}));
        const std::string id = road::textAt(entry, {keys->id});
        if (field == publicPayProvince) publicPayProvinceID = id;
        if (field == publicPayCity) publicPayCityID = id;
        if (field == publicPayUnit) publicPayUnitID = id;
    }
    // The field closes even if no valid row was selected; its text then stays as it was.
    field->resignFirstResponder();
}

void PublicPayViewController::toolbarCancel() {
    if (tempTextField) tempTextField->resignFirstResponder();
}

void PublicPayViewController::nextStep() {
    if (!road::passChecks({{[&] { return publicPayProvince->text().empty(); }, kProvincePrompt},
                           {[&] { return publicPayCity->text().empty(); }, kCityPrompt},
                           {[&] { return publicPayUnit->text().empty(); }, kUnitPrompt},
                           {[&] { return account->text().empty(); }, kAccountPrompt},
                           {[&] { return money->text().empty(); }, kMoneyPrompt}})) {
        return;
    }
    requestOrder();
}

// The common path of the list and account requests: it adds the loading text, picks the check for
// the application and passes the checked payload to onData.
void PublicPayViewController::send(const char* application, fnd::Dictionary fields, road::OnPayload onData) {
    fields.set("obj_loading", kLoading);
    // No business switch stops these requests.
    road::send(*this, road::Request(application, std::move(fields)).check(dataCheck(application)).unswitched(),
               [this, onData = std::move(onData)](const fnd::Value& data) {
                   // viewDidUnload clears publicPayType, so its absence means the fields are gone.
                   // The handlers use those fields without testing them, so a late reply is
                   // dropped here.
                   if (publicPayType) onData(data);
               });
}

void PublicPayViewController::requestProvince() {
    send(kProvinces, {}, [this](const fnd::Value& data) { handleList(data, publicPayProvince); });
}

void PublicPayViewController::requestCity() {
    send(kCities, {{"bankProvinceId", publicPayProvinceID}},
         [this](const fnd::Value& data) { handleList(data, publicPayCity); });
}

// The units depend on the type as well as the place, so the type's code goes along with both ids.
void PublicPayViewController::requestUnit() {
    send(kUnits,
         {{"ordertype", typeCode()}, {"bankProvinceId", publicPayProvinceID}, {"bankCityId", publicPayCityID}},
         [this](const fnd::Value& data) { handleList(data, publicPayUnit); });
}

void PublicPayViewController::requestClassId() {
    send(kClassId,
         {{"ordertype", typeCode()},
          {"bankProvinceId", publicPayProvinceID},
          {"bankCityId", publicPayCityID},
          {"productId", publicPayUnitID}},
         [this](const fnd::Value& data) {
             // The first entry of "cards" is the one used. If it is missing or not a dictionary,
             // the user is told there is no data and the balance is not requested.
             const fnd::Value& card = road::valueAt(data, {"cards", 0});
             if (!card.isDictionary()) {
                 showErrorMsg(kNoData);
                 return;
             }
             // Must be stored before the next call, because requestBalance sends it as "cardid".
             publicPayProductId = road::textAt(card, {"productId"});
             requestBalance();
         });
}

// Unlike the requests before it, this one sends the names shown for unit, city and province; the
// unit's id goes along separately as "productId".
void PublicPayViewController::requestBalance() {
    send(kBalance,
         {{"ordertype", typeCode()},
          {"cardid", publicPayProductId},
          {"accountNo", account->text()},
          {"productType", publicPayUnit->text()},
          {"productId", publicPayUnitID},
          {"bankCity", publicPayCity->text()},
          {"bankProvince", publicPayProvince->text()}},
         [this](const fnd::Value& data) {
             const fnd::Value& balance = road::valueAt(data, {"balances", 0});
             if (!balance.isDictionary()) {
                 showErrorMsg(kNoData);
                 return;
             }
             // Kept for billOrder, which puts it last in the joined text.
             publicPayContractNo = road::textAt(balance, {"contractNo"});
         });
}

void PublicPayViewController::requestOrder() {
    std::string refusal;
    // Bill is filled by position. Most of its values are texts, so two swapped ones would still
    // compile and end up in the wrong place of the order.
    const auto form = billOrder({publicPayProvinceID, publicPayCityID, typeCode(), publicPayUnitID, publicPayProductId,
                                 account->text(), publicPayContractNo, money->text()},
                                refusal);
    if (!form) {
        showErrorMsg(refusal);
        return;
    }
    road::pay(*this, *form);
}

void PublicPayViewController::handleList(const fnd::Value& data, const std::shared_ptr<ui::TextField>& field) {
    // A field without list keys leaves list null and is answered like a reply without data.
    const auto keys = listKeysOf(field.get());
    const fnd::Array* list = keys ? data[keys->list].array() : nullptr;
    // An empty list would send the same request again from the field at once.
    if (!list || list->empty()) {
        showErrorMsg(kNoData);
        return;
    }
    // The list must be in place before the field takes the focus, because
    // textFieldShouldBeginEditing opens the picker only if publicPayLocate is not empty.
    publicPayLocate = *list;
    field->becomeFirstResponder();
}
