/*
 * Builds the binding form in code, keeps each picked record as a raw JSON value and turns them,
 * with a number entered twice, into one "BankCardBind" request. The row buttons go through
 * selectBtnClick, which pushes a list screen with this form as its delegate; the choice comes back
 * through setTheBank, itemDidSelected or setTheBankBranch, which store the record and show its
 * name in a disabled field. nextBtnClick checks the fields and raises an alert, and the request
 * leaves from the alert's answer. The type has to be set before viewDidLoad, which reads it once
 * to fill the holder rows.
 */
#include "features/banking/withdraw/WithdrawCardAddViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/banking/account/CardNumberText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"
#include "reader/manager/QmPOSManager.h"

namespace {

std::string userText(const char* key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

}  // namespace

// Other screens create this form by name and set its type through "setType:". A call without
// arguments leaves type as it is, 0 by default.
void WithdrawCardAddViewController::registerClass() {
    fnd::Registry::define<WithdrawCardAddViewController>("WithdrawCardAddViewController")
        .method("setType:", [](WithdrawCardAddViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.type = int(a.at(0).intValue());
        });
}

void WithdrawCardAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    // A missing or unreadable resource, or one without an array under "resultBean", leaves
    // cityInfo empty, and the province list then opens on an empty array.
    cityInfo.clear();
    if (auto data = fnd::Bundle::dataForResource("Cities", "json")) {
        if (auto json = fnd::Json::read(std::string(data->begin(), data->end()))) {
            if (const fnd::Array* list = (*json)["resultBean"].array()) cityInfo = *list;
        }
    }
    ui::View& form = *view();
    // Builds one pick row and returns its field. The field is disabled, so its text can change
    // only through the delegate methods, and its placeholder is also the message nextBtnClick
    // shows while the row is empty. Button and field end in line with the wide fields below: 245 +
    // 65 = 310 = 10 + 300.
    auto line = [&](double y, const char* caption, const char* prompt, int tag) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 80, 30));
        label->setText(caption);
        form.addSubview(label);
        auto field = ui::makeView<ui::TextField>(ui::Rect(90, y, 150, 30));
        field->setPlaceholder(prompt);
        field->setEnabled(false);
        form.addSubview(field);
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(245, y, 65, 30));
        button->setTitle(std::string("选择"));
        button->setAccessibilityLabel(prompt);
        button->setTag(tag);
        // The tag is captured by value because the action runs long after this helper has
        // returned.
        button->addAction([this, tag] { selectBtnClick(tag); });
        form.addSubview(button);
        return field;
    };
    bankTxt = line(10, "开户银行", kBankPrompt, BankTag);
    bankProvinceTxt = line(45, "开户省份", kProvincePrompt, ProvinceTag);
    bankCityTxt = line(80, "开户城市", kCityPrompt, CityTag);
    bankNameTxt = line(115, "开户网点", kBranchPrompt, BranchTag);
    cardNo = ui::makeView<LongNumberField>(ui::Rect(10, 150, 300, 30));
    cardNo->setPlaceholder(kCardPrompt);
    auto swipe = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 40, 30));
    swipe->setImage(ui::Image::named("cardSwipe.png"));
    swipe->setAccessibilityLabel("cardSwipe");
    swipe->addAction([this] { swipGetCardNo(); });
    cardNo->setRightView(swipe);
    cardNo->setRightViewMode(ui::ViewMode::Always);
    form.addSubview(cardNo);
    cardNoConfirm = ui::makeView<LongNumberField>(ui::Rect(10, 185, 300, 30));
    cardNoConfirm->setPlaceholder(kConfirmPrompt);
    form.addSubview(cardNoConfirm);
    cardName = ui::makeView<ui::TextField>(ui::Rect(10, 220, 300, 30));
    form.addSubview(cardName);
    userNameLabel = ui::makeView<ui::Label>(ui::Rect(10, 255, 300, 20));
    form.addSubview(userNameLabel);
    // A company form asks for the full company name and leaves the label blank; any other type
    // starts with the user's own name in both places.
    if (type == 1) {
        cardName->setPlaceholder("请输入企业全称");
    } else {
        cardName->setText(userText("realName"));
        userNameLabel->setText(userText("realName"));
    }
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 290, 300, 40));
    nextBtn->setTitle(std::string(kNext));
    nextBtn->setTitleColor(ui::Color::white());
    nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    nextBtn->layer().cornerRadius = 2;
    nextBtn->addAction([this] { nextBtnClick(); });
    form.addSubview(nextBtn);
}

// Opens the list for one row once the rows it depends on are filled: a province needs a bank, a
// city needs a province, a branch needs a bank and a city. The tests look at the stored records,
// not at the field texts.
void WithdrawCardAddViewController::selectBtnClick(int tag) {
    view()->endEditing(true);
    auto navigation = navigationController();
    if (!navigation) return;
    auto self = sharedSelf<WithdrawCardAddViewController>();
    // One list screen serves provinces and cities; the list type set here tells it which it shows,
    // and itemDidSelected sorts the answer by the same constants. The delegate is weak, so the
    // pushed list does not keep the form alive.
    auto places = [&](int listType, fnd::Array data) {
        auto picker = fnd::make<WDCityViewController>();
        picker->delegate = std::weak_ptr<WDCitySelectDelegate>(self);
        picker->type = listType;
        picker->setData(std::move(data));
        picker->hidesBottomBarWhenPushed = true;
        navigation->pushViewController(picker, true);
    };
    switch (tag) {
        case ProvinceTag:
            if (bank.isNilOrNull()) return showInfo("请先选择开户银行");
            places(WDCityViewController::Provinces, cityInfo);
            break;
        case CityTag: {
            if (province.isNilOrNull()) return showInfo("请先选择开户行省份");
            // The cities come from the chosen province's own record, so no second lookup in
            // cityInfo is needed. A record without a "citys" array gives an empty list.
            fnd::Array cities;
            if (const fnd::Array* list = province["citys"].array()) cities = *list;
            places(WDCityViewController::Cities, std::move(cities));
            break;
        }
        case BankTag: {
            auto picker = fnd::make<BankSelectViewController>();
            picker->delegate = std::weak_ptr<BankSelectDelegate>(self);
            navigation->pushViewController(picker, true);
            break;
        }
        case BranchTag: {
            if (bank.isNilOrNull()) return showInfo("请先选择开户银行");
            // The province needs no test of its own: the city list opens only with a province set,
            // and picking another province resets the city, so a picked city implies its province.
            if (city.isNilOrNull()) return showInfo("请先选择开户行城市");
            auto picker = fnd::make<BankBranchSelectViewController>();
            picker->bankId = bank["bankId"].stringValue();
            picker->provinceId = province["provinceCode"].stringValue();
            picker->cityId = city["cityCode"].stringValue();
            picker->delegate = std::weak_ptr<BankBranchSelectDelegate>(self);
            navigation->pushViewController(picker, true);
            break;
        }
        default: break;
    }
}

void WithdrawCardAddViewController::setTheBank(const fnd::Value& record) {
    bank = record;
    bankTxt->setText(record["bankName"].stringValue());
}

// Any list type other than Provinces counts as a city. A new province drops the old city, which
// belonged to the previous one: the null record makes the branch row ask for a city again, and the
// empty text stops nextBtnClick.
void WithdrawCardAddViewController::itemDidSelected(const fnd::Value& item, int listType) {
    if (listType == WDCityViewController::Provinces) {
        province = item;
        bankProvinceTxt->setText(item["provinceName"].stringValue());
        city = fnd::Value();
        bankCityTxt->setText("");
    } else {
        city = item;
        bankCityTxt->setText(item["cityName"].stringValue());
    }
}

// The bankId sent with the binding is read from this record, not from the one in bank.
void WithdrawCardAddViewController::setTheBankBranch(const fnd::Value& branch) {
    subbank = branch;
    bankNameTxt->setText(branch["bankName"].stringValue());
}

// Both fields are handed over, so a number read from the card passes the comparison in
// nextBtnClick without being typed again.
void WithdrawCardAddViewController::swipGetCardNo() {
    banking::readCardNumberInto(cardRead_, sharedSelf<ui::ViewController>(), cardNo, cardNoConfirm);
}

void WithdrawCardAddViewController::nextBtnClick() {
    view()->endEditing(true);
    // All conditions are evaluated here, before the loop; the order of the entries decides which
    // message comes first. With province and branch both empty, the user sees the province prompt.
    // The number stands twice because an empty and a malformed number give the same prompt.
    const std::pair<std::shared_ptr<ui::TextField>, bool> checks[] = {
        {bankProvinceTxt, bankProvinceTxt->text().empty()},
        {bankCityTxt, bankCityTxt->text().empty()},
        {bankTxt, bankTxt->text().empty()},
        {bankNameTxt, bankNameTxt->text().empty()},
        {cardNo, cardNo->text().empty()},
        {cardNo, !StringAdditions::isBankCardNumber(cardNo->numberText())},
    };
    for (const auto& [field, fails] : checks) {
        if (fails) return showErrorMsg(field->placeholder());
    }
    if (cardNo->numberText() != cardNoConfirm->numberText()) return showErrorMsg("两次银行账号不一致");
    const std::string message =
        "您确认所输入的银行卡号(" + cardNo->text() + ")持卡人姓名为【" + userText("realName") + "】吗？";
    // Nothing is sent yet. The alert reports its button to alertViewDidDismissWithButtonIndex,
    // which takes index 1 as the confirmation, and holds the form only weakly.
    fnd::make<ui::AlertView>(kConfirmTitle, message, weakSelf<WithdrawCardAddViewController>(), std::string("取消"),
                             std::vector<std::string>{"确认"})
        ->show();
}

// The title is compared too, so another alert answered through this delegate cannot start a
// binding.
void WithdrawCardAddViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.title() != kConfirmTitle || buttonIndex != 1) return;
    // A refused binding is told in an alert, everything else in the short message.
    const road::Request request =
        road::Request("BankCardBind", {{"mobileNo", userText("mobileNo")},
                                       {"bankId", subbank["bankId"].stringValue()},
                                       {"accountNo", cardNo->numberText()},
                                       {"bindType", "01"},
                                       {"cardIdx", "00"},
                                       {"obj_loading", "提交请求中"}})
            .check(road::ReplyCheck("BankCardBind").sink({road::ReplyCheck::Layer::RespCode}, road::alert("提示", "知道了")));
    // The reply's content is not used; the form just closes. A card list below it asks for its
    // cards again in viewWillAppear and so picks up the new one.
    road::send(*this, request, [this](const fnd::Value&) {
        if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
    });
}

// Searches the stack from the root for the agreement screen and returns to the screen under it.
// With root, card list, agreement and form on the stack, the match is at 2 and the pop goes to
// index 1. An agreement screen at index 0 has nothing below it, so that case, like a stack without
// one, ends in a plain pop.
void WithdrawCardAddViewController::gotoBackEx(const std::shared_ptr<fnd::Object>&) {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto stack = navigation->viewControllers();
    for (size_t k = 0; k < stack.size(); ++k) {
        if (std::string_view(stack[k]->className()) != "WithProtocolViewController") continue;
        if (k >= 1) {
            navigation->popToViewController(stack[k - 1], true);
            return;
        }
        break;
    }
    navigation->popViewControllerAnimated(true);
}
