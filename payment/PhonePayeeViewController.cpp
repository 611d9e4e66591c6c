/*
 * Holds the form logic shared by the payments to a mobile number. Leaving a number field, picking
 * a contact or a subclass's own shortcut all meet in payeeNumbersChanged, which checks the numbers
 * and then queries the payee's name. Confirming is a separate path: the subclass calls formProblem
 * and askConfirmation, and the accepted alert calls its fillOrder. The outlets must be set by a
 * layout before any of this runs, since they are used without null checks.
 */
#include "payment/PhonePayeeViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/Money.h"
#include "common/ZkPickContactsInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Text.h"
#include "protocol/StringAdditions.h"

namespace {
constexpr const char* kLookup = "UserInfoQuery";
}

// With the steps below, the number fields lie at 15 and 59, the name at 103 and the amount at 141,
// and the function returns 185.
double PhonePayeeViewController::addPayeeRows(ui::View& root, PhonePayeeViewController* screen) {
    double y = 15;
    // Captures y by reference, so each call moves the next row down by 44.
    auto field = [&](const char* placeholder) {
        auto f = ui::makeView<ui::TextField>(ui::Rect(15, y, 200, 36));
        f->setPlaceholder(placeholder);
        f->setKeyboardType(ui::KeyboardType::NumberPad);
        f->setBorderStyle(ui::BorderStyle::RoundedRect);
        root.addSubview(f);
        y += 44;
        return f;
    };
    auto first = field("请输入收款人手机号码");
    auto second = field("请再次输入收款人手机号码");
    auto caption = ui::makeView<ui::Label>(ui::Rect(15, y, 90, 30));
    caption->setText("收款人：");
    root.addSubview(caption);
    auto name = ui::makeView<ui::Label>(ui::Rect(105, y, 200, 30));
    name->setText("--");
    root.addSubview(name);
    y += 38;
    auto money = ui::makeView<MoneyTextField>(ui::Rect(15, y, 290, 36));
    money->setPlaceholder("请输入付款金额");
    root.addSubview(money);
    y += 44;
    if (screen) {
        screen->recvPhoneTxt = first;
        screen->recvPhoneTxt2 = second;
        screen->receiveName = name;
        screen->moneyTxt = money;
    }
    return y;
}

std::shared_ptr<ui::Button> PhonePayeeViewController::addButton(ui::View& root, ui::Rect frame, const std::string& title) {
    auto button = ui::makeView<ui::Button>(frame);
    button->setTitle(title);
    root.addSubview(button);
    return button;
}

// Only the number fields get this delegate; the money field does not, so the length rule and the
// lookup on leaving a field do not apply to it.
void PhonePayeeViewController::prepareForm(const std::string& maxYuan) {
    moneyTxt->setMaxNumber(maxYuan);
    for (const auto& field : {recvPhoneTxt, recvPhoneTxt2}) field->setDelegate(weakSelf<PhonePayeeViewController>());
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
}

// Looks only at where the change starts. With 11 digits present, typing at the end starts at 11
// and is refused, while deleting the last digit starts at 10 and is accepted.
bool PhonePayeeViewController::textFieldShouldChangeCharacters(ui::TextField&, fnd::text::Range range, const std::string&) {
    return range.location <= size_t(kMobileLength - 1);
}

// The order of the checks decides which message appears. With bothFilled false, a good first
// number and an empty second one pass the emptiness and length checks and are reported as two
// numbers that differ.
std::optional<std::string> PhonePayeeViewController::payeeNumbersProblem(bool bothFilled) const {
    const std::string first = recvPhoneTxt->text();
    const std::string second = recvPhoneTxt2->text();
    if (first.empty() || (bothFilled && second.empty())) return "请输入收款人手机号码!";
    if (!StringAdditions::isPhoneNumberString(first)) return "请输入正确的手机号！";
    if (fnd::text::utf16Length(first) < size_t(kMobileLength) ||
        (bothFilled && fnd::text::utf16Length(second) < size_t(kMobileLength))) {
        return "输入的手机号码少于11位。";
    }
    if (first != second) return "两次输入的手机号不一致！";
    return std::nullopt;
}

std::optional<std::string> PhonePayeeViewController::formProblem() const {
    if (auto problem = payeeNumbersProblem(false)) return problem;
    // Empty, nothing, no amount or beyond what an order carries: no order.
    if (!Money::chargeable(moneyTxt->money())) return "请输入正确的金额!";
    return std::nullopt;
}

void PhonePayeeViewController::textFieldDidEndEditing(ui::TextField&) { payeeNumbersChanged(); }

// Both fields are known to be filled before the check runs, so its "please enter" message cannot
// come from here; what remains is format, length or a mismatch.
void PhonePayeeViewController::payeeNumbersChanged() {
    if (!payeeLookupAllowed()) return;
    if (recvPhoneTxt->text().empty() || recvPhoneTxt2->text().empty()) return;
    if (auto problem = payeeNumbersProblem(true)) {
        showErrorMsg(*problem);
        return;
    }
    sendUserInfoQuery();
}

void PhonePayeeViewController::sendUserInfoQuery() {
    // The payee's name is asked again for every number typed: a later number replaces the query still out.
    const auto check = road::ReplyCheck(kLookup)
                           .respCode({})
                           .status({"result", "resultCode"}, "0000", {"result", "message"})
                           .ignoreOtherRequests();
    // Sends the second field's number; when called from payeeNumbersChanged it equals the first.
    // The reply passes when result.resultCode is "0000".
    road::send(*this,
               road::Request(kLookup, fnd::Dictionary{{"mobileNo", recvPhoneTxt2->text()},
                                                      {"transType", "01"},
                                                      {"obj_loading", "正在查询,请稍候..."}})
                   .unswitched()
                   .replacing()
                   .check(check),
               road::OnReply([this](const road::Reply& reply) { showPayeeName(reply); }));
}

// A pass without a usable name shows "--". On a failure the message is shown, but the name is
// cleared only when the Status layer refused; a failure in another layer leaves the name already
// on display.
void PhonePayeeViewController::showPayeeName(const road::Reply& reply) {
    if (reply.passed()) {
        const fnd::Value& name = reply.outcome.payload["resultBean"]["realName"];
        receiveName->setText(name.isText() && !name.text()->empty() ? *name.text() : "--");
        return;
    }
    reply.show();
    if (reply.outcome.layer == road::ReplyCheck::Layer::Status) receiveName->setText("--");
}

void PhonePayeeViewController::askConfirmation() {
    // The amount as it is charged (and as the field shows it once editing ends).
    const std::string message =
        "您确认向【" + recvPhoneTxt->text() + "】支付【￥" + Money::yuanText(moneyTxt->money()) + "】元吗？";
    fnd::make<ui::AlertView>(kConfirmTitle, message, weakSelf<PhonePayeeViewController>(), std::string("取消"),
                             std::vector<std::string>{"确定"})
        ->show();
}

// Matches the title and the button text, not the index, so cancelling or another alert with this
// delegate starts no order. Both strings must stay the same as in askConfirmation.
void PhonePayeeViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.title() == kConfirmTitle && alert.buttonTitleAtIndex(buttonIndex) == "确定") fillOrder();
}

// The member keeps the picker alive while the user chooses, as nothing else here holds it.
void PhonePayeeViewController::pickAbClick() {
    contactPicker_ = fnd::make<ZkPickContactsInfo>();
    std::weak_ptr<PhonePayeeViewController> weak = weakSelf<PhonePayeeViewController>();
    contactPicker_->pickContactsPhone([weak](const std::string&, const std::string& phone) {
        auto self = weak.lock();
        if (!self) return;
        self->recvPhoneTxt->setText(phone);
        self->recvPhoneTxt2->setText(phone);
        self->view()->endEditing(true);
        self->payeeNumbersChanged();
        // The picker is let go once its block has returned.
        fnd::DispatchQueue::main().async([weak] {
            if (auto screen = weak.lock()) screen->contactPicker_.reset();
        });
    });
}
