/*
 * Runs a bill payment form whose bill type, organisation and account type come from one shared
 * picker and whose account number comes from a scanned bar code. Choosing a bill type requests its
 * organisations, and the chosen organisation's record tells how to cut the scanned code into
 * amount and period. The tag of the tapped field, kept in textFieldType, tells the picker
 * callbacks which field they serve. A new bill type, a new organisation or a new scan clears the
 * earlier scan's results. The confirm button checks the collected values, joins them into the
 * remark and starts the payment.
 */
#include "features/life/GongJiao/GongJiaoViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/FieldJoin.h"
#include "common/ImageCategories.h"
#include "features/life/GongJiao/BarCodeBill.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/DictionaryAdditions.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kLoading = "数据加载中...";

// Built on the first call and handed out by reference, so later requests share the one check.
const road::ReplyCheck& organisationsCheck() {
    static const road::ReplyCheck check =
        road::ReplyCheck::resultCode(GongJiaoViewController::kOrganisations).ignoreOtherRequests();
    return check;
}

}  // namespace

void GongJiaoViewController::registerClass() {
    fnd::Registry::define<GongJiaoViewController>("GongJiaoViewController")
        .method("barCodeAction:", [](GongJiaoViewController& self, const fnd::Arguments&) { self.barCodeAction(); });
}

void GongJiaoViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("公共缴费");
    initBackTitle("back");
    initHelp("gongjiao");
    const double width = view()->bounds().size.width - 40;
    // Holds the addresses of the member pointers, so that the loop can create each field and store
    // it in its member. The table order is the order on screen.
    const std::pair<std::shared_ptr<CustomTextField>*, const char*> fields[] = {
        {&payTypeTextField, kPayTypePrompt},
        {&payCompanyTextField, kCompanyPrompt},
        {&accuntTypeTextField, kAccountTypePrompt},
        {&accountTextField, kAccountPrompt},
    };
    double y = 20;
    for (const auto& [field, prompt] : fields) {
        *field = ui::makeView<CustomTextField>(ui::Rect(20, y, width, 36));
        (*field)->setPlaceholder(prompt);
        (*field)->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<GongJiaoViewController>()));
        view()->addSubview(*field);
        // Each field is 36 high with a gap of 10. After four fields y is 204, which puts the
        // labels at 204 and 230 and the button at 264.
        y += 46;
    }
    amtLabel = ui::makeView<ui::Label>(ui::Rect(20, y, width, 22));
    dateLabel = ui::makeView<ui::Label>(ui::Rect(20, y + 26, width, 22));
    view()->addSubview(amtLabel);
    view()->addSubview(dateLabel);
    // The bill month and the typed amount feed only the bill-detail query, which no step sends: kept, not shown.
    billDateTextField = ui::makeView<CustomTextField>(ui::Rect(20, y, width, 36));
    billDateTextField->setPlaceholder("请选择账单月份");
    billDateTextField->setHidden(true);
    amtTextField = ui::makeView<MoneyTextField>(ui::Rect(20, y, width, 36));
    amtTextField->setPlaceholder("请输入缴费金额");
    amtTextField->setHidden(true);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y + 60, width, 44));
    nextBtn->setTitle(std::string("确认缴费"));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    nextBtn->addAction([this] { doneAction(); });
    view()->addSubview(nextBtn);
    // Runs after the fields are created, because it writes into them without testing for null.
    initAllArguments();
}

void GongJiaoViewController::touchesBegan() { view()->endEditing(true); }

// Releases the views. Code that may run afterwards, such as clearAmtDateLabel and zbarcodeReaded,
// tests the pointers before using them.
void GongJiaoViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // The list takes pointers of one type only, so amtTextField, a MoneyTextField, is reset
    // separately.
    for (auto* field : {&payTypeTextField, &payCompanyTextField, &accuntTypeTextField, &accountTextField,
                        &billDateTextField}) {
        field->reset();
    }
    amtTextField.reset();
    amtLabel.reset();
    dateLabel.reset();
    nextBtn.reset();
}

// The tags must be in place before a field is tapped, since they are what textFieldType receives.
void GongJiaoViewController::initAllArguments() {
    payTypeTextField->setTag(kPayTypeTag);
    payCompanyTextField->setTag(kCompanyTag);
    accuntTypeTextField->setTag(kAccountTypeTag);
    billDateTextField->setTag(kBillDateTag);
    payTypeTextField->setText("电费");
    // The key goes with the name shown just above, and the two must change together. It has to be
    // set before requestCompanyCode, which sends the key and not the name.
    payType = "04";
    payCompanyTextField->setText("");
    payCompany.clear();
    accuntTypeTextField->setText("账单号码");
    accuntType = "3";
    amtTextField->setMaxNumber("1000000");
    requestCompanyCode();
}

void GongJiaoViewController::requestCompanyCode() {
    // Another bill type asks again: the list of the type asked before is not taken.
    const auto fill = [this] {
        // The list, the picked organisation and the scan results all depend on the bill type, so
        // they are emptied together. The lambda reads payType when it runs, not when it is
        // created.
        payCompanyDic = fnd::Dictionary{};
        payCompanyTextField->setText("");
        payCompany.clear();
        clearAmtDateLabel();
        return fnd::Dictionary{{"bill_type", payType}, {"obj_loading", kLoading}};
    };
    road::send(*this, road::Request(kOrganisations).fill(fill).check(organisationsCheck()).replacing(),
               [this](const fnd::Value& reply) { handelChargeOrganizationCode(reply); });
}

void GongJiaoViewController::requestBillDetail() {
    // The arguments alternate value first, key second: kBillDetail goes under "application",
    // payType under "bill_type". Leaving one out would shift every pair after it.
    const fnd::Dictionary fields = DictionaryAdditions::dictionaryWithVaParam(
        fnd::Value(kBillDetail),
        {"application", fnd::Value(payType), "bill_type", fnd::Value(payCompany), "bill_org_code",
         fnd::Value(accuntType), "bill_no_type", fnd::Value(accountTextField->text()), "bill_bar_code",
         fnd::Value(billDateTextField->text()), "bill_date", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"),
         "mobileNo", fnd::Value(kLoading), "obj_loading"});
    // Nothing of the bill's detail is shown; only an unreadable reply says so.
    road::send(*this, road::Request(kBillDetail, fields), [](const road::Reply& reply) {
        if (reply.outcome.layer == road::ReplyCheck::Layer::Unreadable) reply.show();
    });
}

void GongJiaoViewController::handelChargeOrganizationCode(const fnd::Value& reply) {
    const fnd::Array* records = reply["resultBean"].array();
    // A reply without an array adds nothing to the organisations.
    if (!records) return;
    // A malformed list keeps the records read before the first entry that is not a record.
    for (const fnd::Value& record : *records) {
        if (!record.isDictionary()) break;
        const std::string code = road::textAt(record, {"code"});
        // The code is the key that the picker hands back and the order sends, so a record without
        // one is skipped. The whole record is stored because its layout is needed to cut a scanned
        // code.
        if (!code.empty()) payCompanyDic.set(code, record);
    }
}

// Answers false on every path, so these fields are not edited directly: a tap on the account field
// starts a scan, a tap on another opens the picker.
bool GongJiaoViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (&field == accountTextField.get()) {
        barCodeAction();
        return false;
    }
    view()->endEditing(true);
    // Has to be set before the picker is shown, as the title, the current key, the source list and
    // the selection all branch on it.
    textFieldType = field.tag();
    if (textFieldType == kCompanyTag && payCompanyDic.empty()) {
        showErrorMsg("暂无数据");
        return false;
    }
    showPickerView();
    return false;
}

void GongJiaoViewController::showPickerView() {
    view()->endEditing(true);
    // Created once and then reused. It is laid over the navigation controller's view when there is
    // one, so that it covers the navigation bar too, and otherwise over this screen's own view.
    if (!pickerShadowView) {
        auto navigation = navigationController();
        auto cover = navigation ? navigation->view() : view();
        pickerShadowView = fnd::make<PickerShadowView>(cover->bounds());
        pickerShadowView->setDelegate(weakSelf<GongJiaoViewController>());
        cover->addSubview(pickerShadowView);
    }
    // Set at each showing, because the reused view may have last served a field of the other kind.
    pickerShadowView->setPickerType(textFieldType == kBillDateTag ? 1 : 0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

std::string GongJiaoViewController::customPickerViewTitle(CustomPickerView&) {
    switch (textFieldType) {
        case kPayTypeTag: return "缴费类型";
        case kCompanyTag: return "收费机构";
        case kAccountTypeTag: return "账号类型";
        default: return "未知";
    }
}

std::optional<std::string> GongJiaoViewController::customPickerViewKey(CustomPickerView&, int) {
    switch (textFieldType) {
        case kPayTypeTag: return payType;
        case kCompanyTag: return payCompany;
        case kAccountTypeTag: return accuntType;
        default: return std::string();
    }
}

fnd::Array GongJiaoViewController::customPickerSourceArray(CustomPickerView&) {
    // Starts as an empty dictionary and falls back to one when the data is of another shape. The
    // picker thus gets exactly one dictionary, which is why the selection callback reads only the
    // first key and value.
    fnd::Value list{fnd::Dictionary{}};
    if (textFieldType == kPayTypeTag) list = getDataList("GongJiaoPayType");
    if (textFieldType == kCompanyTag) list = fnd::Value(payCompanyDic);
    if (textFieldType == kAccountTypeTag) list = getDataList("GongJiaoAccountType");
    if (!list.isDictionary()) list = fnd::Value(fnd::Dictionary{});
    return fnd::Array{list};
}

void GongJiaoViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    // Closed before the choice is examined, so that an empty choice closes it as well.
    if (pickerShadowView) pickerShadowView->showContentView(false);
    if (keys.empty() || values.empty()) return;
    const std::string key = keys[0].stringValue();
    const fnd::Value& value = values[0];
    std::string name = value.stringValue();
    // A plain value is itself the name; a record carries it under "name". The organisation's
    // record is kept whole for zbarcodeReaded.
    if (value.isDictionary()) {
        name = value["name"].stringValue();
        if (textFieldType == kCompanyTag) selectCompanyDic = value;
    }
    if (textFieldType == kAccountTypeTag) {
        accuntTypeTextField->setText(name);
        accuntType = key;
    } else if (textFieldType == kCompanyTag) {
        payCompanyTextField->setText(name);
        payCompany = key;
        // Another organisation may lay out its codes differently, so an amount and period cut by
        // the previous layout cannot stay.
        clearAmtDateLabel();
    } else if (textFieldType == kPayTypeTag) {
        payTypeTextField->setText(name);
        payType = key;
        // Comes after payType is set, since the request is built from it.
        requestCompanyCode();
    }
}

void GongJiaoViewController::customPickerViewHide(CustomPickerView&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

void GongJiaoViewController::datePickerView(DatePickerView&, fnd::Date selectedDate) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
    // Written without a separator: May 2015 becomes "201505".
    billDateTextField->setText(fnd::DateFormatter::posix("yyyyMM").format(selectedDate));
}

void GongJiaoViewController::datePickerViewHide(ui::View&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

void GongJiaoViewController::barCodeAction() {
    // Cleared before the scanner opens, so a scan that is abandoned leaves no earlier amount or
    // period to be paid.
    clearAmtDateLabel();
    auto scan = fnd::make<ZbarScanViewController>();
    scan->delegate = std::dynamic_pointer_cast<ZbarViewDelegate>(sharedSelf());
    scan->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(scan, true);
}

void GongJiaoViewController::zbarcodeReaded(const std::string& text) {
    if (auto navigation = navigationController()) navigation->popToViewController(sharedSelf<ui::ViewController>(), true);
    // The views may have been released by viewDidUnload while the scanner was in front.
    if (!accountTextField) return;
    // cutBarCode reads this text by position, so the format must stay "yyyy-MM". With "2015-05", a
    // four-digit period "1505" takes "20" from it and a three-digit "505" takes "201"; both become
    // "201505".
    const std::string thisMonth = fnd::DateFormatter::posix("yyyy-MM").format(fnd::Clock::date());
    const auto cut = gongjiao::cutBarCode(selectCompanyDic, text, thisMonth);
    // No field is written until the cut has succeeded, so the account, amount and period shown
    // come from the same code.
    if (!cut) {
        remindBillCodeValid();
        return;
    }
    accountTextField->setText(text);
    billAmt = cut->amount;
    amtLabel->setText(gongjiao::amountLabel(billAmt));
    billDateStr = cut->period;
    dateLabel->setText(gongjiao::periodLabel(billDateStr));
}

// Empties the account together with the amount and period derived from it. The null tests let it
// run when the views are not there.
void GongJiaoViewController::clearAmtDateLabel() {
    if (accountTextField) accountTextField->setText("");
    billAmt = 0;
    if (amtLabel) amtLabel->setText("");
    billDateStr.clear();
    if (dateLabel) dateLabel->setText("");
}

void GongJiaoViewController::remindBillCodeValid() {
    clearAmtDateLabel();
    // The organisation's name is still available here, because clearAmtDateLabel leaves that field
    // alone.
    road::alert("提示", "确定")(fnd::format("请确认您的账单是否归属于【%@】！", payCompanyTextField->text()));
}

void GongJiaoViewController::doneAction() {
    // The account is asked for last because choosing a bill type or an organisation clears it;
    // asked for earlier, it would have to be scanned again.
    if (!road::passChecks({{[&] { return payType.empty(); }, kPayTypePrompt},
                           {[&] { return payCompany.empty(); }, kCompanyPrompt},
                           {[&] { return accuntType.empty(); }, kAccountTypePrompt},
                           {[&] { return accountTextField->text().empty(); }, kAccountPrompt}})) {
        return;
    }
    // Each value is followed by "|" in the remark; one holding "|" would shift the rest at the server. The
    // picked values and the bill's period come from the server and the code and go encoded; the typed account
    // is refused.
    const auto joined = FieldJoin::join("|", {FieldJoin::received(payType),
                                              FieldJoin::received(accuntType),
                                              FieldJoin::received(payCompany),
                                              {accountTextField->text(), kAccountPrompt},
                                              FieldJoin::received(billDateStr)});
    if (!joined.text) {
        showErrorMsg(joined.refusal);
        return;
    }
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    // The screen title doubles as the merchant name, so changing the text in viewDidLoad changes
    // the order too.
    form.merchantName = title();
    form.merchantId = kMerchantId;
    form.amount = billAmt;
    form.orderDesc = accountTextField->text();
    // The join puts "|" only between values, so the closing one is added here. Type 04, account
    // type 3, organisation C1, account 123 and period 201505 give "04|3|C1|123|201505|".
    form.orderRemark = *joined.text + "|";
    form.needHandsign = false;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
