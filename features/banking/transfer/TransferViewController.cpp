/*
 * The layout builds the form and the speed panel, and viewDidLoad then adapts titles, limit and
 * speed row to viewType. A payee can arrive before or after the view exists: it is kept in card
 * and shown as soon as there are fields. The speed panel slides between two positions, and its
 * frame alone tells whether it is open. The next button checks the input, builds an order from
 * card, the amount and the chosen speed, and passes it to payment.
 */
#include "features/banking/transfer/TransferViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "common/FieldJoin.h"
#include "common/ImageCategories.h"
#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr double kPanelSlideSeconds = 0.3;

// Adds one caption and field pair at height y and returns the field for the caller to keep. The
// field is disabled because the payee is shown here, not edited.
std::shared_ptr<ui::TextField> payeeLine(ui::View& panel, double y, const char* caption) {
    auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 80, 30));
    label->setText(caption);
    panel.addSubview(label);
    auto field = ui::makeView<ui::TextField>(ui::Rect(90, y, 200, 30));
    field->setEnabled(false);
    panel.addSubview(field);
    return field;
}

// Creates the payee fields, amount, speed row and panel together, so the methods below can test
// one of them to know that the rest exist.
ui::ViewPtr transferLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    auto* screen = dynamic_cast<TransferViewController*>(&owner);
    if (!screen) return root;
    // The buttons reach the screen through action names, which must match the names defined in
    // registerClass letter for letter.
    auto target = owner.shared_from_this();
    const double width = root->bounds().size.width;

    screen->sectionView2 = ui::makeView<ui::View>(ui::Rect(10, 10, width - 20, 175));
    root->addSubview(screen->sectionView2);
    screen->usernameTxt = payeeLine(*screen->sectionView2, 5, "收款人");
    screen->bankTxt = payeeLine(*screen->sectionView2, 40, "收款银行");
    screen->cardNoTxt = payeeLine(*screen->sectionView2, 75, "银行卡号");
    screen->cardCityTxt = payeeLine(*screen->sectionView2, 110, "开户城市");
    auto cardBtn = ui::makeView<ui::Button>(ui::Rect(0, 0, width - 20, 175));
    cardBtn->addTarget(target, "cardBtnClick:", ui::ControlEventTouchUpInside);
    // Index 0 puts the button behind the captions and fields, so it does not cover them.
    screen->sectionView2->insertSubview(cardBtn, 0);

    screen->moneyLbl = ui::makeView<ui::Label>(ui::Rect(10, 195, 80, 36));
    screen->moneyLbl->setText("汇款金额");
    root->addSubview(screen->moneyLbl);
    screen->moneyTxt = ui::makeView<MoneyTextField>(ui::Rect(90, 195, width - 100, 36));
    screen->moneyTxt->setPlaceholder("请输入汇款金额");
    root->addSubview(screen->moneyTxt);

    screen->typeView = ui::makeView<ui::View>(ui::Rect(10, 240, width - 20, 36));
    auto speedLabel = ui::makeView<ui::Label>(ui::Rect(0, 0, 80, 36));
    speedLabel->setText("到账方式");
    screen->typeView->addSubview(speedLabel);
    screen->zhuanzhangTypeButton = ui::makeView<ui::Button>(ui::Rect(80, 0, width - 100, 36));
    screen->zhuanzhangTypeButton->addTarget(target, "selectType:", ui::ControlEventTouchUpInside);
    screen->typeView->addSubview(screen->zhuanzhangTypeButton);
    root->addSubview(screen->typeView);

    screen->nextBtn = ui::makeView<ui::Button>(ui::Rect(10, 290, width - 20, 40));
    screen->nextBtn->setTitle(std::string(TransferViewController::kNext));
    screen->nextBtn->setTitleColor(ui::Color::white());
    screen->nextBtn->addTarget(target, "nextBtnClick:", ui::ControlEventTouchUpInside);
    root->addSubview(screen->nextBtn);

    // The speed panel waits below the view's bottom edge.
    const double bottom = root->bounds().size.height;
    // Starting at the view's full height is exactly what pickerParked tests for, so the panel
    // counts as closed from the beginning.
    screen->pickerVuew = ui::makeView<ui::View>(ui::Rect(0, bottom, width, TransferViewController::kPanelHeight));
    screen->pickerVuew->setBackgroundColor(ui::Color::white());
    auto cancel = ui::makeView<ui::Button>(ui::Rect(10, 0, 60, 44));
    cancel->setTitle(std::string("取消"));
    cancel->addTarget(target, "cancelSelect:", ui::ControlEventTouchUpInside);
    screen->pickerVuew->addSubview(cancel);
    auto confirm = ui::makeView<ui::Button>(ui::Rect(width - 70, 0, 60, 44));
    confirm->setTitle(std::string("确定"));
    confirm->addTarget(target, "confirmSelect:", ui::ControlEventTouchUpInside);
    screen->pickerVuew->addSubview(confirm);
    // The 44 points of the button row and these 216 make up kPanelHeight, 260; change them
    // together.
    screen->modePicker = ui::makeView<ui::PickerView>(ui::Rect(0, 44, width, 216));
    screen->pickerVuew->addSubview(screen->modePicker);
    root->addSubview(screen->pickerVuew);
    return root;
}

// Turns an absent record value into empty text, which the fields can show and the checks can
// reject.
std::string textOr(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

void TransferViewController::registerClass() {
    fnd::Registry::define<TransferViewController>("TransferViewController")
        .method("setMenuItem:", [](TransferViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.setMenuItem(a.at(0));
        })
        .method("setViewType:", [](TransferViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.setViewType(int(a.at(0).intValue()));
        })
        .method("selectType:", [](TransferViewController& s, const fnd::Arguments&) { s.selectType(); })
        .method("confirmSelect:", [](TransferViewController& s, const fnd::Arguments&) { s.confirmSelect(); })
        .method("cancelSelect:", [](TransferViewController& s, const fnd::Arguments&) { s.cancelSelect(); })
        .method("nextBtnClick:", [](TransferViewController& s, const fnd::Arguments&) { s.nextBtnClick(); })
        .method("cardBtnClick:", [](TransferViewController&, const fnd::Arguments&) {});
    ui::LayoutRegistry::add("TransferViewController", transferLayout);
}

void TransferViewController::setMenuItem(const fnd::Value& entry) { viewType = int(entry["viewType"].intValue()); }

// The record is stored first, so a call before the layout exists loses nothing: viewDidLoad calls
// again with the stored one. That second call passes card's own value, so the assignment has
// itself as its source.
void TransferViewController::setTheBankCard(const ModelBankCard& payee) {
    card = payee;
    if (!usernameTxt) return;
    usernameTxt->setText(textOr(payee.cardUserName));
    bankTxt->setText(textOr(payee.cardBankName));
    cardNoTxt->setText(textOr(payee.cardCardNo));
    cardCityTxt->setText(textOr(payee.cardProv) + " " + textOr(payee.cardCity));
}

void TransferViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // Without the layout there are no controls to set up, and everything below uses them
    // unchecked.
    if (!moneyTxt) return;
    if (viewType == 1) {
        setTitle("转账汇款");
        moneyTxt->setMaxNumber("50000");
        typeView->setHidden(false);
        // Speed, button title and the picker's first row all start out as fast, so an order placed
        // without opening the panel matches what is shown.
        zhuanzhangType = Fast;
        zhuanzhangTypeButton->setTitle(std::string(kFast));
    } else {
        setTitle("极速转账");
        moneyTxt->setMaxNumber("100000");
        typeView->setHidden(true);
        moneyLbl->setText("转账金额");
        moneyTxt->setPlaceholder("请输入转账金额");
    }
    // The title colour is changed only if the hex text yields a colour.
    if (auto grey = Utils::colorWithHexString("6f7278")) zhuanzhangTypeButton->setTitleColor(*grey);
    modePicker->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<TransferViewController>()));
    modePicker->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<TransferViewController>()));
    modePicker->reloadAllComponents();
    initBackTitle("back");
    // Shows a payee that was handed over before the fields existed.
    if (card) setTheBankCard(*card);
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2);
    setCornerRadius(*sectionView2, 8);
}

// Row 0 must stay the fast speed, because confirmSelect maps the row number back to the speed.
std::string TransferViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    return row == 0 ? kFast : kNormal;
}

// Compares the panel's top edge with the view's height: in a view 568 high, 568 means parked and
// 308 means open. A panel that does not exist counts as parked, so hiding it does nothing.
bool TransferViewController::pickerParked() {
    return !pickerVuew || pickerVuew->frame().origin.y >= view()->bounds().size.height;
}

void TransferViewController::selectType() {
    // Ends editing first, so the keyboard does not stay up over the area the panel slides into.
    view()->endEditing(true);
    if (!pickerParked()) return;
    auto panel = pickerVuew;
    const double bottom = view()->bounds().size.height;
    ui::Animation::animate(kPanelSlideSeconds, [panel, bottom] {
        ui::Rect frame = panel->frame();
        // Aligns the panel's bottom with the view's: 568 - 260 puts its top at 308.
        frame.origin.y = bottom - frame.size.height;
        panel->setFrame(frame);
    });
}

// The chosen speed is kept in zhuanzhangType, which the order reads. The button title is display
// only, and for the fast speed its wording differs from the picker row's.
void TransferViewController::confirmSelect() {
    zhuanzhangType = modePicker->selectedRowInComponent(0) == 0 ? Fast : Normal;
    zhuanzhangTypeButton->setTitle(std::string(zhuanzhangType == Fast ? kFastConfirmed : kNormal));
    hidePickerView();
}

// Leaves speed and title as they were. The picker is not turned back either, so a later confirm
// takes whichever row it then stands on.
void TransferViewController::cancelSelect() { hidePickerView(); }

void TransferViewController::hidePickerView() {
    if (pickerParked()) return;
    auto panel = pickerVuew;
    const double bottom = view()->bounds().size.height;
    ui::Animation::animate(kPanelSlideSeconds, [panel, bottom] {
        ui::Rect frame = panel->frame();
        frame.origin.y = bottom;
        panel->setFrame(frame);
    });
}

// The payee test must come first, since a check and the order below dereference card. Each
// condition in the list describes bad input, and a failed check ends the method before an order is
// built.
void TransferViewController::nextBtnClick() {
    endFormEditing();
    // Opened straight from a menu entry there is no payee to pay: no order without its number and codes.
    if (!card) return showErrorMsg(kNoPayee);
    if (!road::passChecks({{[&] { return usernameTxt->text().empty(); }, "请输入收款人!"},
                           {[&] { return bankTxt->text().empty(); }, "请输入收款银行!"},
                           {[&] { return cardNoTxt->text().empty(); }, "请输入银行卡卡号!"},
                           // The field always shows the separator between province and city: the city is
                           // what must be there.
                           {[&] { return fnd::text::trimWhitespace(textOr(card->cardCity)).empty(); },
                            "请输入银行卡开户城市!"},
                           {[&] { return !Money::chargeable(moneyTxt->money()); }, "请输入正确的金额!"}})) {
        return;
    }
    road::OrderForm form;
    if (viewType == 1) {
        form.merchantId = "0002000003";
        // The product code does not follow the enum's numbers: Fast is 0 but its code ends in 1,
        // while Normal is 1 and its code ends in 0. Do not derive one from the other.
        form.productId = zhuanzhangType == Fast ? "0000000001" : "0000000000";
        form.merchantName = "转账汇款";
        form.payWays = {road::kCardWay};
    } else {
        form.merchantId = "0002000005";
        form.productId = "0000000002";
        form.merchantName = "极速转账";
        // Express transfer offers the account as well as the card; transfer and remittance takes
        // the card only. The speed plays no part in this branch.
        form.payWays = {road::kAccountWay, road::kCardWay};
    }
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.amount = moneyTxt->money();
    // The order carries the record's values, not the texts on the screen.
    form.orderDesc = textOr(card->cardCardNo);
    // Marks the description as a card number. The remark that follows has five parts told apart by
    // position: name, city id, bank id, branch id, remark. An absent value goes in as empty text
    // instead of being left out, so the order of the parts holds.
    form.orderDescIsCardNo = true;
    // The record's values come from the server: a "," inside one goes encoded, so no field shifts.
    form.orderRemark = *FieldJoin::join(",", {FieldJoin::received(textOr(card->cardUserName)),
                                              FieldJoin::received(textOr(card->bankCityId)),
                                              FieldJoin::received(textOr(card->bankId)),
                                              FieldJoin::received(textOr(card->branchBankId)),
                                              FieldJoin::received(textOr(card->remark))})
                            .text;
    // Comes last because the form must be complete when it is handed over.
    road::pay(*this, form);
}
