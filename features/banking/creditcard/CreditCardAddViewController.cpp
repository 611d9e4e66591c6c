/*
 * Builds a form for a credit card and passes the finished card on to the repayment form. Controls
 * reach the methods by the names given in registerClass, so a name there and the one in addTarget
 * or in a bar button must stay the same. The repayment day lives in huankuanDate as an index from
 * zero; the sliding panel changes it only on confirmation, and showDay and creditCard add one to
 * it. The save button and the return key in the last field both end in saveBtnClick, which checks
 * the input before it builds the card.
 */
#include "features/banking/creditcard/CreditCardAddViewController.h"

#include "app/road/Checks.h"
#include "common/TextLimit.h"
#include "common/ZkBarButtonItem.h"
#include "features/banking/account/CardNumberText.h"
#include "features/banking/creditcard/CreditcardPaymentViewController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "protocol/StringAdditions.h"

namespace {

// The panel is taller than its contents, which take 40 + 216 = 256; the remaining 224 lie below
// the screen edge when the panel is up.
constexpr double kPanelWidth = 320, kPanelHeight = 480, kBarHeight = 40, kWheelHeight = 216;

}  // namespace

void CreditCardAddViewController::registerClass() {
    fnd::Registry::define<CreditCardAddViewController>("CreditCardAddViewController")
        .method("swipGetCardNo", [](CreditCardAddViewController& s, const fnd::Arguments&) { s.swipGetCardNo(); })
        .method("dropdown:", [](CreditCardAddViewController& s, const fnd::Arguments&) { s.dropdown(); })
        .method("confirmDate", [](CreditCardAddViewController& s, const fnd::Arguments&) { s.confirmDate(); })
        .method("cancelSelectDate", [](CreditCardAddViewController& s, const fnd::Arguments&) { s.cancelSelectDate(); })
        .method("saveBtnClick:", [](CreditCardAddViewController& s, const fnd::Arguments&) { s.saveBtnClick(); })
        .method("textFieldShouldReturn:", [](CreditCardAddViewController& s, const fnd::Arguments& a) {
            // A missing argument or one that is not a text field becomes null, which the method
            // ignores.
            s.textFieldShouldReturn(a.empty() ? nullptr : std::dynamic_pointer_cast<ui::TextField>(a.at(0).handle()));
        });
}

void CreditCardAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    ui::View& form = *view();
    auto caption = [&](double y, const char* text) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 90, 35));
        label->setText(text);
        form.addSubview(label);
    };
    caption(10, "持卡人");
    cardName = ui::makeView<ui::TextField>(ui::Rect(100, 10, 210, 35));
    cardName->setPlaceholder(kNamePrompt);
    form.addSubview(cardName);
    caption(55, "信用卡号");
    cardNumber = ui::makeView<LongNumberField>(ui::Rect(100, 55, 210, 35));
    cardNumber->setPlaceholder(kCardPrompt);
    auto swipe = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 40, 30));
    swipe->setImage(ui::Image::named("cardSwipe.png"));
    swipe->setAccessibilityLabel("cardSwipe");
    swipe->addTarget(sharedSelf(), "swipGetCardNo", ui::ControlEventTouchUpInside);
    cardNumber->setRightView(swipe);
    cardNumber->setRightViewMode(ui::ViewMode::Always);
    form.addSubview(cardNumber);
    caption(100, "确认卡号");
    cardNumber2 = ui::makeView<LongNumberField>(ui::Rect(100, 100, 210, 35));
    cardNumber2->setPlaceholder(kConfirmPrompt);
    form.addSubview(cardNumber2);
    // The casts give the three fields one common type, so that a single loop can hook up the
    // return key of each.
    for (const auto& field : {cardName, std::static_pointer_cast<ui::TextField>(cardNumber),
                              std::static_pointer_cast<ui::TextField>(cardNumber2)}) {
        field->addTarget(sharedSelf(), "textFieldShouldReturn:", ui::ControlEventEditingDidEndOnExit);
    }
    caption(175, "每月还款日");
    // The selector comes from a layout and may fail to load; the form then goes without it, and
    // showDay checks for that too.
    selectview1 = ui::LayoutRegistry::loadAs<JXSelectView>("JXSelectView", *this);
    if (selectview1) {
        selectview1->setFrame(ui::Rect(208, 175, 65, 35));
        selectview1->button->addTarget(sharedSelf(), "dropdown:", ui::ControlEventTouchDown);
        selectview1->button->setAccessibilityLabel("还款日");
        selectview1->textFiled->setTextColor(ui::Color::rgb(29, 189, 255));
        form.addSubview(selectview1);
    }
    // Index 0 is day 1, so a user who never opens the panel saves the card with day "1".
    huankuanDate = 0;
    showDay();
    saveBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 230, 300, 40));
    saveBtn->setTitle(std::string(kSave));
    saveBtn->setTitleColor(ui::Color::white());
    saveBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    saveBtn->layer().cornerRadius = 2;
    saveBtn->addTarget(sharedSelf(), "saveBtnClick:", ui::ControlEventTouchUpInside);
    form.addSubview(saveBtn);
}

void CreditCardAddViewController::showDay() {
    // Index 0 shows "1" and index 27, the last row, shows "28".
    if (selectview1) selectview1->textFiled->setText(fnd::format("%d", huankuanDate + 1));
}

void CreditCardAddViewController::swipGetCardNo() {
    // Both number fields are handed over, because saveBtnClick compares the two.
    banking::readCardNumberInto(cardRead_, sharedSelf<ui::ViewController>(), cardNumber, cardNumber2);
}

void CreditCardAddViewController::dropdown() { showDatePicker(); }

void CreditCardAddViewController::showDatePicker() {
    // Ends typing first, so that the keyboard does not compete with the panel for the bottom of
    // the screen.
    view()->endEditing(true);
    const double height = view()->bounds().size.height;
    // Built once and kept for later openings. It starts just below the view, transparent and
    // hidden, which is the state showPanel slides it up from and returns it to.
    if (!dateView) {
        dateView = ui::makeView<ui::View>(ui::Rect(0, height, kPanelWidth, kPanelHeight));
        dateView->setAlpha(0);
        dateView->setHidden(true);
        view()->addSubview(dateView);
        // The bar: 取消 on the left, 确定 on the right.
        auto bar = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, kPanelWidth, kBarHeight));
        bar->tintColor = ui::Color::black();
        bar->setItems({fnd::make<ZkBarButtonItem>(std::string("取消"), ui::BarButtonItemStyle::Bordered, sharedSelf(),
                                                  std::string("cancelSelectDate")),
                       fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, std::string()),
                       fnd::make<ZkBarButtonItem>(std::string("确定"), ui::BarButtonItemStyle::Bordered, sharedSelf(),
                                                  std::string("confirmDate"))});
        dateView->addSubview(bar);
        datePicker = ui::makeView<ui::PickerView>(ui::Rect(0, kBarHeight, kPanelWidth, kWheelHeight));
        datePicker->setBackgroundColor(ui::Color::white());
        datePicker->showsSelectionIndicator = true;
        // The picker gets weak references to this controller, which owns the picker; strong ones
        // would form a cycle.
        datePicker->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<CreditCardAddViewController>()));
        datePicker->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<CreditCardAddViewController>()));
        dateView->addSubview(datePicker);
    }
    // Set on each opening, so that a row scrolled to and then cancelled is forgotten and the wheel
    // starts at the chosen day again.
    datePicker->selectRow(huankuanDate, 0, false);
    showPanel(true);
}

// Slides the panel between two frames computed from the current view height. With a height of 416
// the raised panel starts at 416 - 40 - 216 = 160 and the lowered one at 416, just out of sight.
// Does nothing until showDatePicker has built the panel.
void CreditCardAddViewController::showPanel(bool shown) {
    if (!dateView) return;
    const double height = view()->bounds().size.height;
    const ui::Rect up(0, height - kBarHeight - kWheelHeight, kPanelWidth, kPanelHeight);
    const ui::Rect down(0, height, kPanelWidth, kPanelHeight);
    auto panel = dateView;
    if (shown) {
        // Front and visible before the animation starts, or the slide would run unseen.
        view()->bringSubviewToFront(panel.get());
        panel->setHidden(false);
        ui::Animation::animate(kPanelSeconds, [panel, up] {
            panel->setFrame(up);
            panel->setAlpha(1);
        });
        return;
    }
    // Hiding waits for the completion step; done earlier, the panel would vanish instead of
    // sliding away. The lambdas hold the panel by shared pointer, so it outlives the animation
    // even if the controller does not.
    ui::Animation::animate(
        kPanelSeconds,
        [panel, down] {
            panel->setFrame(down);
            panel->setAlpha(0);
        },
        [panel](bool) { panel->setHidden(true); });
}

void CreditCardAddViewController::confirmDate() {
    showPanel(false);
    // The picker can still be read here, since closing only moves and hides the panel. The row is
    // taken as the index without adding one: row 14 is day 15.
    if (datePicker) huankuanDate = datePicker->selectedRowInComponent(0);
    showDay();
}

void CreditCardAddViewController::cancelSelectDate() { showPanel(false); }

std::string CreditCardAddViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    return fnd::format("%d", row + 1);
}

// Reads the fields directly, so the view must be loaded. The day is stored as text: index 14 gives
// "15".
ModelBankCard CreditCardAddViewController::creditCard() const {
    ModelBankCard card;
    card.cardCardNo = cardNumber->numberText();
    card.cardUserName = cardName->text();
    card.repaymentDate = fnd::format("%d", huankuanDate + 1);
    return card;
}

void CreditCardAddViewController::saveBtnClick() {
    // Each condition is true when the input is to be refused. Emptiness is tested before format,
    // so that a blank number or name gets its own message. The two numbers are compared by
    // numberText, not by the text on display, and a mismatch uses an alert with its own title and
    // button.
    if (!road::passChecks({{[&] { return cardNumber->text().empty(); }, "卡号不得为空"},
                           {[&] { return !StringAdditions::isBankCardNumber(cardNumber->numberText()); }, "卡号输入不正确"},
                           {[&] { return cardName->text().empty(); }, "姓名不得为空"},
                           {[&] { return !textlimits::kPersonName.accepts(cardName->text()); }, kNameRefused},
                           {[&] { return cardNumber->numberText() != cardNumber2->numberText(); }, "两次卡号不一致",
                            road::alert("错误提示", "确定")}})) {
        return;
    }
    // The form receives its card before it is pushed, so the card is there when its view loads.
    auto payment = fnd::make<CreditcardPaymentViewController>();
    payment->setTheCreditCard(creditCard());
    if (auto navigation = navigationController()) navigation->pushViewController(payment, true);
}

void CreditCardAddViewController::textFieldShouldReturn(const std::shared_ptr<ui::TextField>& field) {
    if (!field) return;
    std::weak_ptr<CreditCardAddViewController> weak = weakSelf<CreditCardAddViewController>();
    const ui::TextField* which = field.get();
    // The step waits 0.1 seconds, so the screen may be gone by then; the weak reference covers
    // that. The raw field pointer is only compared with the current fields and never dereferenced,
    // so it need not keep the field alive.
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0.1), [weak, which] {
        auto self = weak.lock();
        if (!self) return;
        if (which == self->cardName.get()) {
            self->cardNumber->becomeFirstResponder();
        } else if (which == self->cardNumber.get()) {
            self->cardNumber2->becomeFirstResponder();
        } else if (which == self->cardNumber2.get()) {
            self->saveBtnClick();
        }
    });
}
