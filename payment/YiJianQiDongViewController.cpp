/*
 * Draws a five-step guide and opens the screen behind each step. The layout builder creates the
 * panels, pictures and buttons and stores them in the controller, so it has to run before
 * viewDidLoad styles them. Each appearance asks the server for the user's status; stepsFor turns
 * the reply's flag into open steps, and the handler unlocks the matching pictures and buttons.
 * Button taps arrive by method name through the registry, and the senior step may first detour
 * through an alert to real-name authentication.
 */
#include "payment/YiJianQiDongViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kStatus = "GetUserAuthenticateStatus";

ui::ViewPtr yiJianQiDongLayout(fnd::Object& owner) {
    // Null for an owner of another class: the views are still built, but without button targets
    // and without being stored.
    auto* screen = dynamic_cast<YiJianQiDongViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::rgb(240, 240, 240));
    struct Step {
        const char* title;
        const char* button;  // nullptr: no button
        const char* action;
    };
    // The action texts are looked up by name, so each must match a method registered in
    // registerClass. The third step has no button, as there is nothing for the user to do there.
    const Step steps[] = {{"实名认证", "去实名", "showUsrInfo"},
                          {"绑定收款账户", "去绑定", "shouKuanZhangHu"},
                          {"收款账户审核", nullptr, nullptr},
                          {"高级认证", "去高级认证", "seniorAuthenRealName"},
                          {"开通极速付款", "去收款", "jiSuShouKuan"}};
    // Five steps but four buttons: nextButton advances only for a step that has one. Steps 1, 2, 4
    // and 5 therefore fill slots 0 to 3, which makes btn3 the button of step 4 and btn4 that of
    // step 5.
    std::shared_ptr<ui::Button> buttons[4];
    int nextButton = 0;
    for (int i = 0; i < 5; ++i) {
        // Rows are 80 apart and panels 72 high, leaving gaps of 8. The last row starts at 8 + 320
        // = 328 and ends at 400, inside the 416-high root.
        const double y = 8 + 80.0 * i;
        auto panel = ui::makeView<ui::View>(ui::Rect(10, y, 300, 72));
        panel->setBackgroundColor(ui::Color::white());
        root->addSubview(panel);
        auto picture = ui::makeView<ui::ImageView>(ui::Rect(20, y + 16, 40, 40));
        picture->setBackgroundColor(ui::Color::lightGray());
        root->addSubview(picture);
        auto title = ui::makeView<ui::Label>(ui::Rect(70, y + 21, 140, 30));
        title->setText(steps[i].title);
        root->addSubview(title);
        if (steps[i].button) {
            auto button = ui::makeView<ui::Button>(ui::Rect(220, y + 18, 80, 36));
            button->setTitle(steps[i].button);
            root->addSubview(button);
            if (screen) button->addTarget(owner.shared_from_this(), steps[i].action, ui::ControlEventTouchUpInside);
            buttons[nextButton++] = button;
        }
        // Panels and pictures are stored by step index, the same index that stepsFor uses for its
        // digits.
        if (screen) {
            screen->views[size_t(i)] = panel;
            screen->images[size_t(i)] = picture;
        }
    }
    if (screen) {
        screen->btn1 = buttons[0];
        screen->btn2 = buttons[1];
        screen->btn3 = buttons[2];
        screen->btn4 = buttons[3];
        // The collection-card and payment steps wait for the server to open them.
        screen->btn2->setEnabled(false);
        screen->btn4->setEnabled(false);
    }
    return root;
}

}  // namespace

void YiJianQiDongViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<YiJianQiDongViewController>("YiJianQiDongViewController")
        .method("showUsrInfo", [](YiJianQiDongViewController& s, const fnd::Arguments&) { s.showUsrInfo(); })
        .method("shouKuanZhangHu", [](YiJianQiDongViewController& s, const fnd::Arguments&) { s.shouKuanZhangHu(); })
        .method("seniorAuthenRealName",
                [](YiJianQiDongViewController& s, const fnd::Arguments&) { s.seniorAuthenRealName(); })
        .method("jiSuShouKuan", [](YiJianQiDongViewController& s, const fnd::Arguments&) { s.jiSuShouKuan(); });
    ui::LayoutRegistry::add("YiJianQiDongViewController", yiJianQiDongLayout);
}

YiJianQiDongViewController::Steps YiJianQiDongViewController::stepsFor(const fnd::Value& flag) {
    const int32_t value = flag.intValue();
    // For 11010 the digits come out as 1, 1, 0, 1, 0, so steps 1, 2 and 4 open, btn2 is tappable
    // and btn4 is not. A flag that lost its leading zero still works: 1000 gives 0, 1, 0, 0, 0.
    // The first entry is not reduced to one digit, so 110000 gives 11 there and leaves step 1
    // closed. A negative value opens nothing, since its digits are zero or negative.
    const int32_t digits[] = {value / 10000, value / 1000 % 10, value / 100 % 10, value / 10 % 10, value % 10};
    Steps steps;
    for (size_t i = 0; i < 5; ++i) steps.unlocked[i] = digits[i] == 1;
    steps.btn2 = steps.unlocked[1];
    steps.btn4 = steps.unlocked[4];
    return steps;
}

void YiJianQiDongViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("一键开通");
    // Both loops dereference every entry, so the layout must have filled the two arrays by now.
    for (const auto& panel : views) setCornerRadius(*panel, 8);
    for (const auto& picture : images) {
        // A radius of 20 is half the 40-point side, which turns the square picture into a circle.
        setCornerRadius(*picture, 20);
        picture->layer().borderColor = ui::Color::white();
        picture->layer().borderWidth = 2;
        picture->setContentMode(ui::ContentMode::Center);
    }
}

void YiJianQiDongViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Asked anew each time the screen shows: the latest query replaces one still out.
    road::send(*this,
               road::Request(kStatus, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                      {"obj_loading", "发送请求中,请稍候..."}})
                   .unswitched()
                   .replacing(),
               road::OnPayload([this](const fnd::Value& reply) { handleGetUserAuthenticateStatus(*reply.dictionary()); }));
}

void YiJianQiDongViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // The controller shares ownership of these views, so it must let go of them for the unloaded
    // view to be freed.
    for (auto& panel : views) panel.reset();
    for (auto& picture : images) picture.reset();
    btn1.reset();
    btn2.reset();
    btn3.reset();
    btn4.reset();
}

void YiJianQiDongViewController::handleGetUserAuthenticateStatus(const fnd::Dictionary& reply) {
    const fnd::Value* flag = reply.find("flag");
    // A reply without "flag" is passed on as an empty value, which opens no step.
    const Steps steps = stepsFor(flag ? *flag : fnd::Value());
    for (size_t i = 0; i < 5; ++i) {
        // This handler only opens steps: a closed one is skipped and keeps the picture it has,
        // just as the buttons below are enabled here but not disabled.
        if (!steps.unlocked[i]) continue;
        // The first step gets a darker green than the others.
        images[i]->setBackgroundColor(i == 0 ? ui::Color::rgb(0, 217, 68) : ui::Color::rgb(0, 250, 148));
        images[i]->setImage(imageName("unlock"));
    }
    if (steps.btn2) btn2->setEnabled(true);
    if (steps.btn4) btn4->setEnabled(true);
}

void YiJianQiDongViewController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    // A null screen is how callers report that none could be created; they pass the result of
    // createScreen straight in and leave the message to this method.
    if (!screen) {
        showErrorMsg("即将推出");
        return;
    }
    screen->hidesBottomBarWhenPushed = true;
    if (navigation) navigation->pushViewController(screen, true);
}

void YiJianQiDongViewController::showAuthenRealName() {
    const int authenFlag = ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").intValue();
    // States 0 and 4 lead to the form where the user enters the details; every other value goes to
    // the checking screen.
    if (authenFlag == 0 || authenFlag == 4) {
        gotoWithDrawInfo();
        return;
    }
    pushScreen(ui::LayoutRegistry::createScreen("CheckRealNameController"));
}

void YiJianQiDongViewController::gotoWithDrawInfo() {
    auto form = ui::LayoutRegistry::createScreen("WithdrawUserInfoViewController");
    // A missing form skips the setup but still goes to pushScreen, which then shows the message.
    // The title and the option are set before the push, and the option only on a screen that
    // registered the method.
    if (form) {
        form->setTitle("实名认证");
        if (fnd::Registry::responds(*form, "setIsGetCash:")) fnd::Registry::call(*form, "setIsGetCash:", {fnd::Value(false)});
    }
    pushScreen(form);
}

void YiJianQiDongViewController::shouKuanZhangHu() {
    auto cards = ui::LayoutRegistry::createScreen("AddCardAndSetViewController");
    // Pushes directly instead of through pushScreen: a screen that cannot be created is passed
    // over without a message, and the tab bar setting is left as it is.
    if (auto navigation = navigationController(); navigation && cards) navigation->pushViewController(cards, true);
}

void YiJianQiDongViewController::seniorAuthenRealName() {
    // Only state "3" goes straight to senior certification. Any other value, including a missing
    // one, brings up the question, whose answer arrives in alertViewClickedButtonAtIndex.
    if (ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue() == "3") {
        pushScreen(ui::LayoutRegistry::createScreen("SeniorCertificationViewController"));
        return;
    }
    fnd::make<ui::AlertView>("", kSeniorQuestion, weakSelf<YiJianQiDongViewController>(), std::string("暂不"),
                             std::vector<std::string>{"前往认证"})
        ->show();
}

void YiJianQiDongViewController::jiSuShouKuan() {
    auto express = ui::LayoutRegistry::createScreen("JiSuShouKuanMainViewController");
    if (auto navigation = navigationController(); navigation && express) navigation->pushViewController(express, true);
}

void YiJianQiDongViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // The alert is recognised by its text, so seniorAuthenRealName and this test must keep using
    // the same constant. Index 1 is the button that goes on to authentication; the other answer
    // needs no action.
    if (alert.message() == kSeniorQuestion && buttonIndex == 1) showAuthenRealName();
}
