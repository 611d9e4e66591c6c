/*
 * Takes the amount and the kind of a withdrawal to a chosen card and opens its confirmation. Each
 * appearance selects the fast kind and requests the balances, which nextBtnClick later compares
 * with the typed amount. A normal withdrawal goes straight to the confirmation, while a fast one
 * first fetches its fee and total. `pickerSelectedIndex` is the choice in the picker;
 * refreshCachSelect turns it into the shown text and the `cashTypeKey` that the checks and the
 * next screen use. The card must be set before the view loads, since viewDidLoad fills the rows
 * from it.
 */
#include "features/banking/withdraw/WithdrawViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/withdraw/WithdrawNextViewController.h"
#include "features/banking/withdraw/WithdrawRows.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr const char* kClassName = "WithdrawViewController";

std::string userValue(std::string_view key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

// A fen amount of the reply, as a number or its text, read exactly; a missing one, or one that is no whole
// fen, counts as 0.
Money::Fen fenOf(const fnd::Value& value) {
    const auto text = Money::textOf(value);
    return text ? Money::exactFen(*text, true).value_or(0) : 0;
}

}  // namespace

// "confirmDate" and "cancelSelectDate" are the names showCashType gives to the picker sheet, so
// they must stay the same in both places.
void WithdrawViewController::registerClass() {
    fnd::Registry::define<WithdrawViewController>(kClassName)
        .method("setBankcard:",
                [](WithdrawViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setBankcard(ModelBankCard::cardWithDictionary(args[0]));
                })
        .method("confirmDate", [](WithdrawViewController& s, const fnd::Arguments&) { s.confirmDate(); })
        .method("cancelSelectDate", [](WithdrawViewController& s, const fnd::Arguments&) { s.cancelSelectDate(); });
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<WithdrawViewController*>(&owner);
        // An owner of another type gets the bare root view.
        if (!s) return root;
        const double width = root->bounds().size.width;
        s->scrollV = ui::makeView<ui::ScrollView>(root->bounds());
        s->scrollV->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(s->scrollV);
        s->withdrawBg = ui::makeView<ui::View>(ui::Rect(0, 0, width, 420));
        s->scrollV->addSubview(s->withdrawBg);
        ui::View& bg = *s->withdrawBg;
        // The rows are 30 high and 30 apart, so they touch without overlapping; the last ends at
        // 220, 10 above the amount field.
        s->bankLabel = banking::captionRow(bg, 10, "开户银行");
        s->bankCityLabel = banking::captionRow(bg, 40, "开户地区");
        s->cardNoLabel = banking::captionRow(bg, 70, "银行卡号");
        s->nameLabel = banking::captionRow(bg, 100, "持卡人");
        s->phoneLabel = banking::captionRow(bg, 130, "手机号码");
        s->availableMoneyLabel = banking::captionRow(bg, 160, "可提现余额");
        s->availableFastMoneyLabel = banking::captionRow(bg, 190, "可快速提现");
        s->withdrawMoneyTxt = ui::makeView<MoneyTextField>(ui::Rect(15, 230, width - 30, 40));
        s->withdrawMoneyTxt->setPlaceholder(kAmountPrompt);
        s->withdrawMoneyTxt->setBorderStyle(ui::BorderStyle::RoundedRect);
        bg.addSubview(s->withdrawMoneyTxt);
        s->cashType = ui::makeView<ui::TextField>(ui::Rect(15, 280, width - 30, 40));
        s->cashType->setPlaceholder("请选择提现方式");
        s->cashType->setBorderStyle(ui::BorderStyle::RoundedRect);
        // The field only displays the kind. It is disabled so that no text can be typed, and the
        // button laid over the same frame takes the tap and opens the picker.
        s->cashType->setEnabled(false);
        bg.addSubview(s->cashType);
        s->cashTypeButton = ui::Button::make(ui::ButtonType::Custom, s->cashType->frame());
        s->cashTypeButton->setAccessibilityLabel(kCashTypeLabel);
        s->cashTypeButton->addAction([s] { s->showCashType(); });
        bg.addSubview(s->cashTypeButton);
        s->nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(15, 340, width - 30, 44));
        s->nextBtn->setTitle(std::string(kNext));
        s->nextBtn->setTitleColor(ui::Color::white());
        s->nextBtn->addAction([s] { s->nextBtnClick(); });
        bg.addSubview(s->nextBtn);
        // The cash-type picker waits outside the view tree until its sheet is built.
        s->cashTypePickerView = ui::makeView<ui::PickerView>(ui::Rect(0, 0, width, 216));
        return root;
    });
}

void WithdrawViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // Nothing is available until the balance reply arrives.
    cashAvailableAmt = 0;
    cashAvailableFastAmt = 0;
    setTitle("提款信息");
    initBackTitle("back");
    const ui::Size screen = ui::Screen::bounds().size;
    if (scrollV) scrollV->setContentSize(ui::Size{screen.width, screen.height + 70});
    if (withdrawMoneyTxt) withdrawMoneyTxt->setMaxNumber(kMaxAmount);
    // The card's fields are optional; an absent one leaves its label blank instead of failing.
    if (bankLabel) bankLabel->setText(bankcard.cardBankName.value_or(""));
    if (bankCityLabel) bankCityLabel->setText(bankcard.cardProv.value_or("") + " " + bankcard.cardCity.value_or(""));
    // The number is shown masked; the full one stays in `bankcard`, which goes to the
    // confirmation.
    if (cardNoLabel) cardNoLabel->setText(GlobalInfo::mosaic(bankcard.cardCardNo.value_or("")));
    if (nameLabel) nameLabel->setText(userValue("realName"));
    if (phoneLabel) phoneLabel->setText(userValue("mobileNo"));
    // The position is the key: refreshCachSelect makes "0" of the normal kind and "1" of the fast
    // one. Another order here would send the wrong kind. The list must be filled before
    // viewWillAppear, which selects from it.
    cashTypeList = {kNormalText, kFastText};
    if (nextBtn) {
        nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        nextBtn->layer().cornerRadius = 2;
    }
}

void WithdrawViewController::viewWillAppear(bool animated) {
    // Every return starts on the fast withdrawal again and asks for the balance anew.
    pickerSelectedIndex = 1;
    refreshCachSelect();
    // Before the sheet is built the picker has no data source and no rows to select; showCashType
    // then selects the row itself.
    if (dateView && cashTypePickerView) cashTypePickerView->selectRow(1, 0, false);
    sendRequest();
    VarnelViewController::viewWillAppear(animated);
}

// Writes the chosen kind to the field and to `cashTypeKey` together, so that the two agree. Index
// 1 gives kFastText and "1". An index outside the list changes neither.
void WithdrawViewController::refreshCachSelect() {
    if (pickerSelectedIndex < 0 || size_t(pickerSelectedIndex) >= cashTypeList.size()) return;
    if (cashType) cashType->setText(cashTypeList[size_t(pickerSelectedIndex)]);
    cashTypeKey = std::to_string(pickerSelectedIndex);
}

void WithdrawViewController::sendRequest() {
    const road::Request request = road::Request(kBalance, {{"merchantId", kMerchantId},
                                                           {"productId", kProductId},
                                                           {"mobileNo", userValue("mobileNo")},
                                                           {"acctType", "00"},
                                                           {"payTool", "02"},
                                                           {"queryFlag", "1"},
                                                           {"obj_loading", "正在获取可提现余额,请稍等..."}});
    road::send(*this, request, [this](const road::Reply& reply) {
        isLoad = false;
        // Without a payload the labels and balances stay as they were. On a first visit the label
        // is still blank then, and nextBtnClick answers that the request is in progress.
        if (const auto payload = reply.payload()) handleDravikAcctEnquiry(*payload);
    });
}

void WithdrawViewController::handleDravikAcctEnquiry(const fnd::Value& reply) {
    // The balances are kept in fen for the comparison in nextBtnClick, and the labels get their
    // yuan text. Filling availableMoneyLabel also marks the reply as received, because
    // nextBtnClick tests that label for being blank.
    cashAvailableAmt = fenOf(reply["cashAvailableAmt"]);
    cashAvailableFastAmt = fenOf(reply["fastCashDay"]);
    if (availableMoneyLabel) availableMoneyLabel->setText(banking::yuanText(cashAvailableAmt));
    if (availableFastMoneyLabel) availableFastMoneyLabel->setText(banking::yuanText(cashAvailableFastAmt));
}

// Closes the keyboard, tests the switch, checks the input and then takes the road of the chosen
// kind. The switch comes first, so a kind that is switched off stops before the input is looked
// at.
void WithdrawViewController::nextBtnClick() {
    endFormEditing();
    // The cash-out's own switch: the confirmation screen sends it.
    if (road::switchedOff(banking::cashOutSwitchKey(cashTypeKey))) return;
    const std::string amountText = withdrawMoneyTxt ? withdrawMoneyTxt->text() : std::string();
    const Money::Fen amount = withdrawMoneyTxt ? withdrawMoneyTxt->money() : 0;
    const bool fast = cashTypeKey == kFastKey;
    // Both sides in fen: an amount equal to the balance passes.
    const Money::Fen available = fast ? cashAvailableFastAmt : cashAvailableAmt;
    // The blank label is tested first, because before the reply the balance is 0 and an entered
    // amount would be reported as too high. An empty amount and one of 0 get the same prompt.
    if (!road::passChecks({
            {[&] { return !availableMoneyLabel || StringAdditions::isEmptyOrWhitespace(availableMoneyLabel->text()); },
             "请求进行中，请稍等"},
            {[&] { return StringAdditions::isEmptyOrWhitespace(amountText); }, kAmountPrompt},
            {[&] { return amount <= 0; }, kAmountPrompt},
            {[&] { return !cashType || cashType->text().empty(); }, "请选择提现方式"},
            {[&] { return amount > available; }, "可提现金额不足，请重新输入"},
        }))
        return;
    // Only the fast kind has a fee to fetch; its confirmation opens from the reply handler.
    if (fast) {
        getWithdrawalsFee();
    } else {
        gotoNextViewController();
    }
}

// Asks for the fee of the typed amount, sent in fen as plain digits: 100 yuan goes out as "10000".
// Without a payload no confirmation opens.
void WithdrawViewController::getWithdrawalsFee() {
    const Money::Fen amount = withdrawMoneyTxt ? withdrawMoneyTxt->money() : 0;
    const road::Request request = road::Request(kFee, {{"merchantId", kMerchantId},
                                                       {"productId", kProductId},
                                                       {"mobileNo", userValue("mobileNo")},
                                                       {"acctType", "00"},
                                                       {"payTool", "02"},
                                                       {"cashAmt", std::to_string(amount)},
                                                       {"obj_loading", "获取快提费率中..."}})
                                     // This switch names the merchant first.
                                     .switchKey(std::string(kFee) + ".Req_" + kMerchantId + "_" + kProductId);
    road::send(*this, request, [this](const road::Reply& reply) {
        isLoad = false;
        if (const auto payload = reply.payload()) handleGetWithdrawalsFee(*payload);
    });
}

void WithdrawViewController::handleGetWithdrawalsFee(const fnd::Value& reply) {
    // Both decide what is withdrawn and are shown: read exactly (a missing one is 0); a fee or total that is no
    // whole fen opens no confirmation.
    const fnd::Value& fee = reply["fee"];
    const fnd::Value& total = reply["totalAmt"];
    // Absent and unreadable are kept apart: a missing fee becomes 0 and the withdrawal goes on,
    // while an unreadable one leaves the optional empty and ends in the error below.
    const auto feeFen = fee.isNilOrNull() ? std::optional<Money::Fen>(0) : Money::fenOf(fee);
    const auto totalFen = total.isNilOrNull() ? std::optional<Money::Fen>(0) : Money::fenOf(total);
    if (!feeFen || !totalFen) {
        showErrorMsg("网络错误，请稍后重试");
        return;
    }
    // Stored after both values have been read, so a bad reply leaves the earlier pair untouched.
    transFee = *feeFen;
    transAmt = *totalFen;
    gotoNextViewController();
}

void WithdrawViewController::gotoNextViewController() {
    // The cast gives null both when the screen cannot be created and when it is of another type;
    // in either case the user stays here.
    auto next = std::dynamic_pointer_cast<WithdrawNextViewController>(
        ui::LayoutRegistry::createScreen("WithdrawNextViewController"));
    auto navigation = navigationController();
    if (!next || !navigation) return;
    // The fee and total of an earlier fast attempt go along; the confirmation shows them only for a fast one.
    if (transFee != 0) next->setTransFee(transFee);
    if (transAmt != 0) next->setTransAmt(transAmt);
    next->setBankcard(bankcard);
    next->setCashTypeKey(cashTypeKey);
    // The amount is read from the field and handed over in fen, like the fee and total. The screen
    // is pushed once it has received its values.
    next->setRealReceiveAmt(withdrawMoneyTxt ? withdrawMoneyTxt->money() : 0);
    navigation->pushViewController(next, true);
}

std::string WithdrawViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    // The sign is tested before the cast to an unsigned index; a row outside the list has an empty
    // title.
    return row >= 0 && size_t(row) < cashTypeList.size() ? cashTypeList[size_t(row)] : std::string();
}

double WithdrawViewController::pickerViewWidthForComponent(ui::PickerView&, int) {
    // Falls back to the screen's width while there is no view.
    return view() ? view()->bounds().size.width : ui::Screen::bounds().size.width;
}

// Builds the sheet on first use and reuses it afterwards. It needs the view as its parent, so
// without one nothing is shown.
void WithdrawViewController::showCashType() {
    if (view()) view()->endEditing(true);
    if (!dateView && view()) {
        if (cashTypePickerView) {
            // Passed as weak pointers: the controller owns the picker, and strong ones back would
            // form a cycle.
            cashTypePickerView->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<WithdrawViewController>()));
            cashTypePickerView->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<WithdrawViewController>()));
            cashTypePickerView->showsSelectionIndicator = true;
        }
        dateView = std::make_unique<banking::PickerSheet>(*view(), cashTypePickerView, sharedSelf(), "请选择提现方式",
                                                          "cancelSelectDate", "confirmDate");
        // Needed once, right after the data source is attached: the picker gets its rows and then
        // the current choice. The reload must come first, as there is no row to select before it.
        if (cashTypePickerView) {
            cashTypePickerView->reloadAllComponents();
            cashTypePickerView->selectRow(pickerSelectedIndex, 0, false);
        }
    }
    if (dateView) dateView->show();
}

// Applies `pickerSelectedIndex` to the shown text and the key before hiding the sheet.
void WithdrawViewController::confirmDate() {
    refreshCachSelect();
    if (dateView) dateView->hide();
}

// Skips refreshCachSelect, so the shown text and `cashTypeKey` keep the kind that was in force
// before.
void WithdrawViewController::cancelSelectDate() {
    if (dateView) dateView->hide();
}
