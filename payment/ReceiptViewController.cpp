/*
 * Builds the entry form of a collection and turns a valid entry into an order. registerClass adds
 * the tap selector and the layout builder; the layout makes the views and shares them with the
 * controller, so it must have run before viewDidLoad, which uses bgview without a null test. A tap
 * goes through nextBtnClick to nextStep, where entryProblem checks both texts, amountFen converts
 * the amount and collectionOrder fills the order handed to road::pay.
 */
#include "payment/ReceiptViewController.h"

#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

// Takes two bytes in UTF-8, the count that amountFen cuts from the front of the text.
constexpr const char* kYen = "\u00A5";

ui::ViewPtr receiptLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<ReceiptViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto panel = ui::makeView<ui::View>(ui::Rect(10, 10, 300, 160));
    root->addSubview(panel);
    double y = 10;
    // Each call places its field at the current y and moves y on by 48, so the tops are 10, 58 and
    // 106 and the last field ends at 142, inside the panel's height of 160.
    auto field = [&](const char* placeholder, ui::KeyboardType keyboard) {
        auto f = ui::makeView<ui::TextField>(ui::Rect(10, y, 280, 36));
        f->setPlaceholder(placeholder);
        f->setKeyboardType(keyboard);
        panel->addSubview(f);
        y += 48;
        return f;
    };
    auto money = field("请输入收款金额", ui::KeyboardType::DecimalPad);
    auto phone = field("请输入付款方手机号码", ui::KeyboardType::NumberPad);
    auto memo = field("备注（选填）", ui::KeyboardType::Default);
    auto submit = ui::makeView<ui::Button>(ui::Rect(10, 185, 300, 40));
    submit->setTitle("确定");
    root->addSubview(submit);
    // An owner of another type still gets its views, but no tap target and no shared fields.
    if (screen) {
        submit->addTarget(owner.shared_from_this(), "nextBtnClick:", ui::ControlEventTouchUpInside);
        screen->moneyTxt = money;
        screen->phoneTxt = phone;
        screen->memoTxt = memo;
        screen->submitBtn = submit;
        screen->bgview = panel;
    }
    return root;
}

}  // namespace

void ReceiptViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<ReceiptViewController>("ReceiptViewController")
        .method("nextBtnClick:", [](ReceiptViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
    ui::LayoutRegistry::add("ReceiptViewController", receiptLayout);
}

void ReceiptViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("即收款");
    initBackTitle("back");
    bgview->layer().cornerRadius = 8;
    bgview->layer().masksToBounds = true;
}

void ReceiptViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    moneyTxt.reset();
    phoneTxt.reset();
    memoTxt.reset();
    submitBtn.reset();
    bgview.reset();
}

std::optional<std::string> ReceiptViewController::entryProblem(const std::string& amount, const std::string& phone) {
    // A lone sign counts as no entry, so it gets the prompt to enter an amount and not the
    // wrong-format message.
    if (amount.empty() || amount == kYen) return "请输入收款金额!";
    // A digit, a comma or "¥" first, then digits and points: one digit alone ("5") is an amount as "05" is.
    if (!GlobalInfo::Checkformate(amount, "[0-9,\u00A5][0-9.]*") || !GlobalInfo::CheckMonyInput(amount) ||
        !amountFen(amount)) {
        return "请输入正确的金额!";
    }
    if (phone.empty()) return "请输入付款方手机号码!";
    // Counts UTF-16 units, not digits; a text of 11 or more units that is no mobile number falls
    // to the next check.
    if (fnd::text::utf16Length(phone) < 11) return "输入的手机号码少于11位。";
    // The payer's number goes with the order: it must be a mobile number.
    if (!StringAdditions::isPhoneNumberString(phone)) return "请输入正确的手机号！";
    return std::nullopt;
}

std::optional<int64_t> ReceiptViewController::amountFen(const std::string& amount) {
    // "¥12.50" becomes "12.50", while a text without the sign goes on whole. The view points into
    // `amount`, so it must not outlive this call.
    const std::string_view text = fnd::text::hasPrefix(amount, kYen) ? std::string_view(amount).substr(2) : amount;
    return Money::exactFen(text);
}

road::OrderForm ReceiptViewController::collectionOrder(const std::string& mobileNo, int64_t fen,
                                                       const std::string& payer) {
    road::OrderForm form;
    form.orderType = 1;
    form.merchantId = "0002000002";
    form.merchantName = "即收款";
    form.mobileNo = mobileNo;
    form.productId = "0000000000";
    form.amount = fen;
    // The description is the account the money goes to, which the sales receipt prints as the receiving
    // account: the collector's own. The payer's number goes as the remark.
    form.orderDesc = mobileNo;
    form.orderRemark = payer;
    form.needHandsign = true;
    form.payWays = {road::kCardWay};
    return form;
}

void ReceiptViewController::nextStep() {
    endFormEditing();
    const auto alert = [](const std::string& message) {
        fnd::make<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
    };
    if (auto problem = entryProblem(moneyTxt->text(), phoneTxt->text())) return alert(*problem);
    // entryProblem has refused every text for which amountFen is empty, so there is a value to
    // dereference here.
    const int64_t fen = *amountFen(moneyTxt->text());
    // Ten digits of yuan pass the amount rule but not the order's 32-bit amount.
    if (!Money::chargeable(fen)) return alert(ModelQmOrder::kAmountRefused);
    // Collected by card on the reader, as the face-to-face payment collects.
    road::pay(*this, collectionOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), fen,
                                     phoneTxt->text()));
}
