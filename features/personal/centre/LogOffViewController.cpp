/*
 * Closes the signed-in user's account once a password, a code, a reason and the agreement have
 * been given. logOff checks the form and asks for confirmation, a click on that alert starts
 * requestLogOff, and payResult shows how the request ended. A click on the success alert comes
 * back to the same delegate method and goes on to handleOutAcountInfo, which ends the session and
 * opens the login. The second class shows the bundled agreement text and is registered by the
 * first.
 */
#include "features/personal/centre/LogOffViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

namespace {

constexpr const char* kClassName = "LogOffViewController";

ui::Color accent() { return ui::Color::rgb(230, 66, 57); }

// The left edge of 20 and the height of 40 are fixed here, so rows at 10, 55, 100 and 145 leave
// gaps of 5 between the fields.
std::shared_ptr<ui::TextField> field(ui::View& root, double y, double width, const char* placeholder, bool secure) {
    auto f = ui::makeView<ui::TextField>(ui::Rect(20, y, width, 40));
    f->setPlaceholder(placeholder);
    f->setSecureTextEntry(secure);
    f->setBorderStyle(ui::BorderStyle::RoundedRect);
    root.addSubview(f);
    return f;
}

std::shared_ptr<ui::Button> button(ui::View& root, ui::Rect frame, const std::string& title) {
    auto b = ui::Button::make(ui::ButtonType::Custom, frame);
    b->setTitle(title);
    b->setTitleColor(ui::Color::black());
    root.addSubview(b);
    return b;
}

}  // namespace

void LogOffViewController::registerClass() {
    fnd::Registry::define<LogOffViewController>(kClassName);
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<LogOffViewController*>(&owner);
        // The members are filled in below, so they stay null unless the owner is this class. An
        // owner of another type gets the bare root view.
        if (!s) return root;
        // Leaves 20 on each side: a screen 320 wide gives 280. The half-width controls are then
        // 135 wide, one from 20 to 155 and the other from 165 to 300, with 10 between them.
        const double width = root->bounds().size.width - 40;
        s->account = field(*root, 10, width, "账户", false);
        s->account->setEnabled(false);
        s->password = field(*root, 55, width, "请输入登录密码", true);
        s->password2 = field(*root, 100, width, "请再次输入登录密码", true);
        s->mac = field(*root, 145, width / 2 - 5, "请输入验证码", false);
        s->mac->setKeyboardType(ui::KeyboardType::NumberPad);
        s->smsButton = ui::makeView<ZkButtonSMS>(ui::Rect(20 + width / 2 + 5, 145, width / 2 - 5, 40));
        // The tag tells the two buttons of this type apart: 0 for this one, SMSButton::kVoiceTag
        // for the voice one.
        s->smsButton->setTag(0);
        root->addSubview(s->smsButton);
        s->voiceButton = ui::makeView<ZkButtonSMS>(ui::Rect(20 + width / 2 + 5, 190, width / 2 - 5, 40));
        s->voiceButton->setTag(SMSButton::kVoiceTag);
        root->addSubview(s->voiceButton);
        // y runs on past the loop and places the rows below it, so another reason moves them down
        // by 35. With three reasons the rows are at 240, 275 and 310, the agreement at 345 and the
        // log-off button at 390.
        double y = 240;
        for (const char* reason : kReasons) {
            auto reasonButton = button(*root, ui::Rect(20, y, width, 30), reason);
            // The action holds plain pointers to the screen and to its own button. A shared
            // pointer to the button inside its own action would keep the button alive for good.
            reasonButton->addAction([s, b = reasonButton.get()] { s->chooseLogOffReason(*b); });
            s->reasonBtn.push_back(reasonButton);
            y += 35;
        }
        s->agreeBtn = button(*root, ui::Rect(20, y, 30, 30), "");
        // The agree button has an empty title, so this label is what names it.
        s->agreeBtn->setAccessibilityLabel("同意注销协议");
        s->agreeBtn->addAction([s] { s->agree(); });
        s->logoffProtocolBtn = button(*root, ui::Rect(55, y, width - 35, 30), "《账户注销协议》");
        s->logoffProtocolBtn->addAction([s] { s->readAgreement(); });
        s->logOffBtn = button(*root, ui::Rect(20, y + 45, width, 44), "注销账户");
        s->logOffBtn->addAction([s] { s->logOff(); });
        s->logOffBtn->setTitleColor(ui::Color::white());
        return root;
    });
    LogOffProtocolViewController::registerClass();
}

void LogOffViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    initHelp(std::string("account_cancellation"));
    navigationItem()->setTitle("账户注销");
    if (logoffProtocolBtn) logoffProtocolBtn->setTitleColor(accent());
    if (account) account->setText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    // The tick is set for the selected state only, so switching that state is all
    // chooseLogOffReason and agree have to do to show or hide it.
    const auto ticked = ui::Image::named("btn_sign_agree_selected.png");
    for (const auto& b : reasonBtn) b->setImage(ticked, ui::ControlStateSelected);
    if (agreeBtn) agreeBtn->setImage(ticked, ui::ControlStateSelected);
    if (logOffBtn) logOffBtn->setBackgroundColor(accent());
}

void LogOffViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    if (!smsButton || !voiceButton) return;
    // Each button is paired with the other one's view. This is done again at each appearance, for
    // instance on the way back from the agreement, and a button() that is null skips its own
    // pairing.
    if (auto b = smsButton->button()) setSMSButton(b, voiceButton);
    if (auto b = voiceButton->button()) setSMSButton(b, smsButton);
}

void LogOffViewController::setSMSButton(const std::shared_ptr<SMSButton>& b, const std::shared_ptr<ui::View>& view) {
    // kApplication is also the name requestLogOff sends its request under, so the two have to stay
    // the same.
    b->pairWith(kApplication, view);
}

// Joins the titles of the selected buttons in the order they were added, skipping null ones. With
// A, B and C on screen and A and C selected the result is "A;C"; with none selected it is empty,
// which logOff takes as no reason chosen.
std::string LogOffViewController::joinedReasons(const std::vector<std::shared_ptr<ui::Button>>& buttons) {
    std::string joined;
    for (const auto& b : buttons) {
        if (!b || !b->isSelected()) continue;
        if (!joined.empty()) joined += ";";
        joined += b->titleForState(ui::ControlStateNormal).value_or("");
    }
    return joined;
}

void LogOffViewController::chooseLogOffReason(ui::Button& b) { b.setSelected(!b.isSelected()); }

void LogOffViewController::agree() {
    if (agreeBtn) agreeBtn->setSelected(!agreeBtn->isSelected());
}

void LogOffViewController::readAgreement() {
    // The tick is set and not switched, so reading the agreement a second time does not take it
    // away.
    if (agreeBtn) agreeBtn->setSelected(true);
    auto navigation = navigationController();
    if (!navigation) return;
    auto agreement = fnd::make<LogOffProtocolViewController>();
    navigation->pushViewController(agreement, true);
}

void LogOffViewController::logOff() {
    // A field that does not exist counts as empty. The checks below stop at the first failure, so
    // the user sees one message at a time.
    auto empty = [](const std::shared_ptr<ui::TextField>& f) { return !f || f->text().empty(); };
    if (empty(password)) return showErrorMsg(password ? password->placeholder() : std::string());
    if (empty(password2)) return showErrorMsg(password2->placeholder());
    if (password->text() != password2->text()) return showErrorMsg("2次密码输入不一致");
    if (empty(mac)) return showErrorMsg(mac ? mac->placeholder() : std::string());
    if (joinedReasons(reasonBtn).empty()) return showErrorMsg("请选择注销原因");
    if (!agreeBtn || !agreeBtn->isSelected()) return showErrorMsg("请同意注销协议");
    // Nothing has been sent yet at this point: the request goes out from the alert's delegate
    // call, and only for the tag set below.
    auto alert = fnd::make<ui::AlertView>("", "确定要退出当前账户", weakSelf<LogOffViewController>(),
                                          std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kConfirmTag);
    alert->show();
}

void LogOffViewController::requestLogOff() {
    // The values are read from the form after the confirmation. The second password is not sent,
    // as it served only for the comparison in logOff, and a field that is null is sent as an empty
    // string.
    const fnd::Dictionary fields{
        {"merchantId", kMerchantId},
        {"productId", "0000000000"},
        {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
        {"password", password ? password->text() : std::string()},
        {"orderDesc", joinedReasons(reasonBtn)},
        {"noticeCode", mac ? mac->text() : std::string()},
        {"encodetype", "userpassword"},
        {"obj_loading", "发送请求中,请稍候..."}};
    // Any reply is the answer: a refusal goes to the result alert with its message.
    const auto check = road::ReplyCheck("").sink({road::ReplyCheck::Layer::RespCode},
                                                 [this](const std::string& message) { payResult(message, false); });
    // A reply that passes comes to this callback and a refusal at the RespCode layer to the sink
    // above, so both end in payResult.
    road::send(*this, road::Request(kApplication, fields).check(check).unswitched(),
               [this](const fnd::Value&) { payResult("", true); });
}

void LogOffViewController::payResult(const std::string& message, bool succeed) {
    // Only the success alert reports back here: dismissing a refusal ends nothing.
    auto alert = succeed ? fnd::make<ui::AlertView>("", "账户注销成功", weakSelf<LogOffViewController>(),
                                                    std::string("确定"), std::vector<std::string>{})
                         : fnd::make<ui::AlertView>("注销失败", message, std::weak_ptr<ui::AlertViewDelegate>(),
                                                    std::string("确定"), std::vector<std::string>{});
    alert->setTag(kResultTag);
    alert->show();
}

void LogOffViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // An alert with any tag other than kConfirmTag ends the session below. That holds because the
    // success alert is the only other one here with this screen as its delegate; a new alert that
    // reports here needs its own test first.
    if (alert.tag() == kConfirmTag) {
        // Index 1 is "确定"; index 0, "取消", leaves the form as it was.
        if (buttonIndex == 1) requestLogOff();
        return;
    }
    handleOutAcountInfo();
}

void LogOffViewController::handleOutAcountInfo() {
    // The closed account is dropped as the last login account before the login screen opens.
    ModelUserInfo::setLastLoginAccount("");
    // The session ends the one way a session ends, every tab back at its first screen; then the login.
    SessionListeners::endSession();
    // Without app delegate services the session has still ended, but no login screen opens.
    if (auto services = AppDelegateServices::defaultDelegate()) services->openLoginViewController();
}

void LogOffProtocolViewController::registerClass() {
    fnd::Registry::define<LogOffProtocolViewController>("LogOffProtocolViewController");
}

void LogOffProtocolViewController::viewDidLoad() {
    ReadProtocolViewController::viewDidLoad();
    // The text is set after the base's viewDidLoad, so it replaces whatever that left in the view.
    // A missing resource gives an empty page.
    const auto data = fnd::Bundle::dataForResource("LogoutProtocol", "txt");
    if (textview) textview->setText(data ? std::string(data->begin(), data->end()) : std::string());
}
