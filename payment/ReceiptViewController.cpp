#include "payment/ReceiptViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/GlobalInfo.h"

namespace {

constexpr const char* kYen = "\u00A5";

ui::ViewPtr receiptLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<ReceiptViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto panel = ui::makeView<ui::View>(ui::Rect(10, 10, 300, 160));
    root->addSubview(panel);
    double y = 10;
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
    if (amount.empty() || amount == kYen) return "请输入收款金额!";
    if (!GlobalInfo::Checkformate(amount, "[0-9,\u00A5][0-9.]{1,}") || !GlobalInfo::CheckMonyInput(amount)) {
        return "请输入正确的金额!";
    }
    if (phone.empty()) return "请输入付款方手机号码!";
    if (fnd::text::utf16Length(phone) < 11) return "输入的手机号码少于11位。";
    return std::nullopt;
}

void ReceiptViewController::nextStep() {
    // A valid entry ends here: the collection has no order and no request of its own.
    if (auto problem = entryProblem(moneyTxt->text(), phoneTxt->text())) {
        fnd::make<ui::AlertView>("提示", *problem, std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
    }
}
