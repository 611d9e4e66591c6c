/*
 * Builds the repayment form for one card, checks that card with the server and turns the user's
 * choice into a payment order. The card must be set before the view loads, since viewDidLoad
 * copies its holder and number into the fields and sends the check straight away. The answer sets
 * the realtime flag and may move the choice of option. nextStep weighs that flag against the
 * selected button and either warns or goes on to payOrder, and the selected state of
 * realtimePayment decides both the warning and the product.
 */
#include "features/banking/creditcard/CreditcardPaymentViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Utils.h"
#include "features/banking/account/BoundCards.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "protocol/StringAdditions.h"

void CreditcardPaymentViewController::registerClass() {
    // A call of "selectCardClick:" by name is answered and does nothing.
    fnd::Registry::define<CreditcardPaymentViewController>("CreditcardPaymentViewController")
        .method("selectCardClick:", [](CreditcardPaymentViewController&, const fnd::Arguments&) {});
}

void CreditcardPaymentViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    ui::View& form = *view();
    // Places a caption and its field on one line. The fields are made with an empty rectangle
    // because their frame is set here.
    auto row = [&](double y, const char* caption, const std::shared_ptr<ui::TextField>& field) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 90, 35));
        label->setText(caption);
        form.addSubview(label);
        field->setFrame(ui::Rect(100, y, 210, 35));
        form.addSubview(field);
    };
    cardNameTxt = ui::makeView<ui::TextField>(ui::Rect());
    cardNameTxt->setPlaceholder("请输入持卡人姓名");
    row(10, "持卡人", cardNameTxt);
    cardNumberTxt = ui::makeView<ui::TextField>(ui::Rect());
    // The number is for display only: nextStep, sendCheck and payOrder read card.cardCardNo, not
    // this field.
    cardNumberTxt->setEnabled(false);
    row(55, "信用卡号", cardNumberTxt);
    moneyTxt = ui::makeView<MoneyTextField>(ui::Rect());
    moneyTxt->setPlaceholder(kAmountPrompt);
    moneyTxt->setMaxNumber("500000");
    row(100, "还款金额", moneyTxt);
    // Makes one option and fills the mark passed in by reference. Both options must exist before
    // paymentTypeClick runs, because it redraws both marks whichever option was chosen.
    auto option = [&](double x, const char* title, std::shared_ptr<ui::ImageView>& mark, ui::Control::Action choose) {
        mark = ui::makeView<ui::ImageView>(ui::Rect(x, 157, 20, 20));
        mark->setImage(ui::Image::named("radio.png"));
        form.addSubview(mark);
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(x, 150, 140, 35));
        button->setTitle(std::string(title));
        button->addAction(std::move(choose));
        form.addSubview(button);
        return button;
    };
    // The action reads the member when the button is tapped, by which time the result of option
    // has been stored in it. checkIcon2 is the mark of this option, checkIcon that of the other.
    realtimePayment = option(10, kRealtime, checkIcon2, [this] { paymentTypeClick(realtimePayment); });
    notRealtimePayment = option(160, kNotRealtime, checkIcon, [this] { paymentTypeClick(notRealtimePayment); });
    paymentBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 205, 300, 40));
    paymentBtn->setTitle(std::string(kSubmit));
    paymentBtn->setTitleColor(ui::Color::white());
    paymentBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    paymentBtn->layer().cornerRadius = 2;
    paymentBtn->addAction([this] { nextStep(); });
    form.addSubview(paymentBtn);

    cardNameTxt->setText(card.cardUserName.value_or(""));
    cardNumberTxt->setText(Utils::newCardString(card.cardCardNo).value_or(""));
    sendCheck();
    realtimePayment->setEnabled(true);
    // Real time is preselected while the answer is awaited. The realtime flag stays false until
    // the server sends "01", so a user who submits earlier with this option gets the warning.
    paymentTypeClick(realtimePayment);
}

void CreditcardPaymentViewController::sendCheck() {
    const road::Request request = road::Request(kCheck, {{"mobileNo", banking::userMobileNo()},
                                                         {"realName", card.cardUserName.value_or("")},
                                                         {"accountNo", card.cardCardNo.value_or("")},
                                                         {"obj_loading", "正在检查卡号，请稍等"}});
    road::send(*this, request, [this](const road::Reply& reply) { checkAnswered(reply.outcome); });
}

// Shows the outcome, then goes one of three ways: a refusal by response code schedules the way
// back, another failure leaves the form usable with realtime unchanged, and a pass reads payMode.
void CreditcardPaymentViewController::checkAnswered(const road::ReplyCheck::Outcome& outcome) {
    isLoad = false;
    static const road::ReplyCheck check(kCheck);
    check.show(outcome);
    if (outcome.layer == road::ReplyCheck::Layer::RespCode) {
        // A refused card leaves the screen two seconds after its message.
        std::weak_ptr<CreditcardPaymentViewController> weak = weakSelf<CreditcardPaymentViewController>();
        // The weak pointer keeps the timer from holding the screen alive. The test for the top
        // screen matters because the user may have gone back or moved on within the two seconds,
        // and the pop would then take away another screen.
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(2.0), [weak] {
            auto self = weak.lock();
            if (!self) return;
            auto navigation = self->navigationController();
            if (navigation && navigation->topViewController() == self) navigation->popViewControllerAnimated(true);
        });
        return;
    }
    if (!outcome.passed()) return;
    // A payMode that is missing or not text becomes an empty string and matches neither mode, so
    // the option and the flag stay as they were.
    const fnd::Value& payMode = outcome.payload["payMode"];
    const std::string mode = payMode.isText() ? payMode.stringValue() : std::string();
    if (mode == "01") {
        realtime = true;
        realtimePayment->setEnabled(true);
    } else if (mode == "02") {
        // With "02" the choice moves to the other option even if the user had picked real time,
        // and the disabled button keeps it there. nextStep then finds real time unselected and
        // goes on without the warning.
        realtime = false;
        realtimePayment->setEnabled(false);
        paymentTypeClick(notRealtimePayment);
    }
}

// The sender is compared by identity: notRealtimePayment turns its own mark on, and another
// non-null button counts as real time.
void CreditcardPaymentViewController::paymentTypeClick(const std::shared_ptr<ui::Button>& sender) {
    if (!sender) return;
    const bool notRealtime = sender == notRealtimePayment;
    checkIcon->setImage(ui::Image::named(notRealtime ? "radio_a.png" : "radio.png"));
    checkIcon2->setImage(ui::Image::named(notRealtime ? "radio.png" : "radio_a.png"));
    notRealtimePayment->setSelected(notRealtime);
    realtimePayment->setSelected(!notRealtime);
    sender->setSelected(true);
}

void CreditcardPaymentViewController::nextStep() {
    endFormEditing();
    const road::MessageSink notice = road::alert("提示", "确定");
    // Each condition describes a failure, so one that returns true brings its message. The card
    // number is tested in the card itself, and the remark is joined here just to learn whether the
    // name is refused.
    if (!road::passChecks({{[&] { return cardNameTxt->text().empty(); }, "请输入持卡人姓名!", notice},
                           {[&] { return !StringAdditions::isBankCardNumber(card.cardCardNo.value_or("")); },
                            "请输入信用卡卡号!", notice},
                           {[&] { return !Money::chargeable(moneyTxt->money()); }, "请输入正确的金额!"},
                           {[&] { return remark().refusal.size() > 0; }, kCommaInName, notice}})) {
        return;
    }
    cardNameTxt->resignFirstResponder();
    cardNumberTxt->resignFirstResponder();
    moneyTxt->resignFirstResponder();
    // Reached with real time selected but not confirmed, for example when the check failed or has
    // not been answered yet.
    if (!realtime && realtimePayment->isSelected()) {
        // "确定" is passed first and so has index 0, the index that alertViewClickedButtonAtIndex
        // takes as consent.
        auto warning = fnd::make<ui::AlertView>("提示", kWarning, weakSelf<CreditcardPaymentViewController>(),
                                                std::string("确定"), std::vector<std::string>{"取消"});
        warning->setTag(kWarningTag);
        warning->show();
        return;
    }
    payOrder();
}

// The tag tells this warning from other alerts of the screen. Another index sends no order and
// leaves the form as it is.
void CreditcardPaymentViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kWarningTag && buttonIndex == 0) payOrder();
}

// Five fields give four commas: the name "Li" with the day "05" becomes "Li,,,,05". nextStep uses
// the refusal and payOrder the text, so both follow the same rule.
FieldJoin::Joined CreditcardPaymentViewController::remark() const {
    // The typed name may not hold the "," that joins the remark; the repayment day is the server's.
    return FieldJoin::join(",", {{cardNameTxt->text(), kCommaInName}, FieldJoin::received(""), FieldJoin::received(""),
                                 FieldJoin::received(""), FieldJoin::received(card.repaymentDate.value_or(""))});
}

// Does no checks of its own and relies on those of nextStep, which comes first on both ways here,
// directly or through the warning.
void CreditcardPaymentViewController::payOrder() {
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = banking::userMobileNo();
    form.merchantName = kTitle;
    form.merchantId = kMerchantId;
    // The product follows the selected button, not the realtime flag: a user who accepted the
    // warning still orders the real-time product.
    form.productId = realtimePayment->isSelected() ? kRealtimeProduct : kNotRealtimeProduct;
    form.amount = moneyTxt->money();
    form.orderDesc = card.cardCardNo.value_or("");
    form.orderDescIsCardNo = true;
    // A card from the server's list has no repayment day: the remark then ends in the four commas.
    form.orderRemark = remark().text.value_or("");
    form.needHandsign = false;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
