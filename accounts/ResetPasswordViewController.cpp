/*
 * Collects a new password, rates it during typing and sends it with the identity data held in the
 * screen's public strings. The layout builder creates the views and stores them in the members,
 * then viewDidLoad wires the first field so that keypad edits run checkPassword. The button
 * reaches confirm by its registered name; confirm either refuses the input with a message or sends
 * the request, and a good reply ends in passwordReset. The strength rating is display only:
 * confirm does not consult it.
 */
#include "accounts/ResetPasswordViewController.h"

#include <algorithm>
#include <bit>

#include "app/HomeMenu.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/PyConn.h"
#include "accounts/LoginViewController.h"

namespace {

constexpr const char* kApplication = "RetrievePassword";
// Counted in UTF-16 units by confirm, which also prints it in its message, so limit and text
// change together.
constexpr int kMinimumLength = 6;

struct Level {
    const char* text;
    ui::Color color;
};
// Weakest first: checkPassword uses its clamped level, 0 to 2, as the index, so a change in the
// number of entries needs a change of the clamp too.
const Level kLevels[] = {
    {"弱", ui::Color::redColor()},
    {"中", ui::Color{0.27, 0.51, 0.98, 1, {}}},
    {"强", ui::Color{0, 1, 0, 1, {}}},
};

std::shared_ptr<SecurityPasswordField> passwordField(ui::View& root, double y, const char* placeholder) {
    auto field = ui::makeView<SecurityPasswordField>(ui::Rect(20, y, root.bounds().size.width - 40, 40));
    field->setPlaceholder(placeholder);
    field->setBorderStyle(ui::BorderStyle::RoundedRect);
    field->setSecureTextEntry(true);
    root.addSubview(field);
    return field;
}

}  // namespace

void ResetPasswordViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<ResetPasswordViewController>("ResetPasswordViewController")
        .method("confirm:", [](ResetPasswordViewController& self, const fnd::Arguments&) { self.confirm(); })
        .method("back", [](ResetPasswordViewController& self, const fnd::Arguments&) { self.back(); });
    ui::LayoutRegistry::add("ResetPasswordViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto first = passwordField(*root, 20, "请输入新密码");
        auto second = passwordField(*root, 70, "请再次输入新密码");
        std::shared_ptr<ui::View> levels[3];
        for (int i = 0; i < 3; ++i) {
            levels[i] = ui::makeView<ui::View>(ui::Rect(20 + ResetPasswordViewController::kLevelStep * i, 122, 96, 4));
            levels[i]->setBackgroundColor(ui::Color::lightGray());
            root->addSubview(levels[i]);
        }
        auto bar = ui::makeView<ui::View>(ui::Rect(0, 122, 96, 4));
        auto label = ui::makeView<ui::Label>(ui::Rect(0, 128, 96, 20));
        label->setTextAlignment(ui::TextAlignment::Center);
        root->addSubview(bar);
        root->addSubview(label);
        auto next = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 170, root->bounds().size.width - 40, 44));
        next->setTitle(std::string("确定"));
        next->setTitleColor(ui::Color::white());
        next->addTarget(owner.shared_from_this(), "confirm:", ui::ControlEventTouchUpInside);
        root->addSubview(next);
        // The builder receives a plain fnd::Object, so the members are filled only if the owner
        // really is this screen. viewDidLoad, checkPassword and confirm therefore test the
        // pointers they use.
        if (auto* screen = dynamic_cast<ResetPasswordViewController*>(&owner)) {
            screen->psdField1 = first;
            screen->psdField2 = second;
            screen->level1View = levels[0];
            screen->level2View = levels[1];
            screen->level3View = levels[2];
            screen->strongCheckBar = bar;
            screen->strongCheckLabel = label;
            screen->nextBtn = next;
        }
        return root;
    });
}

void ResetPasswordViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("找回密码");
    initBackTitle("back");
    if (psdField1) {
        psdField1->setDelegate(weakSelf<ResetPasswordViewController>());
        // The screen owns the field, so a strong reference to the screen in the field's handler
        // would keep both alive.
        psdField1->setActionHandler("checkPassword:", [weak = weakSelf<ResetPasswordViewController>()](
                                                          const std::shared_ptr<fnd::Object>& sender) {
            auto self = weak.lock();
            auto field = std::dynamic_pointer_cast<ui::TextField>(sender);
            if (self && field) self->checkPassword(*field);
        });
        // The field is its own target: its setEditedText sends this event after a key changes the
        // text. The setText below does not go through setEditedText, hence the direct
        // checkPassword call that puts the indicator at its lowest level.
        psdField1->addTarget(psdField1, "checkPassword:", ui::ControlEventEditingChanged);
        psdField1->setText("");
        checkPassword(*psdField1);
    }
    if (nextBtn) {
        nextBtn->setBackgroundImage(imageWithColor(HomeMenu::accentColor()));
        setCornerRadius(*nextBtn, 2);
    }
}

// One bit for each class lets checkStrong collect them with OR, so repeated characters add
// nothing. The bytes of a multi-byte UTF-8 character match none of the ranges and give 8.
int ResetPasswordViewController::charMode(char c) {
    if (c >= '0' && c <= '9') return 1;
    if (c >= 'A' && c <= 'Z') return 2;
    if (c >= 'a' && c <= 'z') return 4;
    return 8;
}

int ResetPasswordViewController::bitTotal(int bits) { return std::popcount(unsigned(bits) & 0xFu); }

// "abc1" gives 4 | 1 = 5, which has two bits set, so the result is 2; an empty text gives 0.
// Length plays no part.
int ResetPasswordViewController::checkStrong(std::string_view text) {
    int bits = 0;
    for (char c : text) bits |= charMode(c);
    return bitTotal(bits);
}

void ResetPasswordViewController::checkPassword(const ui::TextField& field) {
    // One class is level 0, two are level 1, three or four are level 2. The clamp also lifts the
    // -1 of an empty text to 0.
    const int level = std::clamp(checkStrong(field.text()) - 1, 0, 2);
    const Level& shown = kLevels[level];
    for (const std::shared_ptr<ui::View>& view : {strongCheckBar, std::shared_ptr<ui::View>(strongCheckLabel)}) {
        if (!view) continue;
        ui::Rect frame = view->frame();
        // Set from the level rather than added to the old position, so repeated calls do not
        // drift; level 2 gives 194.
        frame.origin.x = kLevelStep * level;
        view->setFrame(frame);
    }
    if (strongCheckBar) strongCheckBar->setBackgroundColor(shown.color);
    if (strongCheckLabel) {
        strongCheckLabel->setTextColor(shown.color);
        strongCheckLabel->setText(shown.text);
    }
}

void ResetPasswordViewController::confirm() {
    // The form is checked once the server's switch lets the request through.
    auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::string password = psdField1 ? psdField1->text() : std::string();
        const std::string repeated = psdField2 ? psdField2->text() : std::string();
        if (password != repeated) {
            showErrorMsg("两次密码输入不一致");
            return std::nullopt;
        }
        // The order decides the message: two short entries that differ are reported as different,
        // not as too short. Missing fields read as empty, so they pass the comparison above and
        // stop here.
        if (fnd::text::utf16Length(password) < size_t(kMinimumLength)) {
            showErrorMsg("密码不能少于" + std::to_string(kMinimumLength) + "位");
            return std::nullopt;
        }
        // The request client sends a password it cannot encrypt as an empty field: refused here instead.
        if (!LoginViewController::passwordFitsBlock(password, phoneNo)) {
            showErrorMsg(LoginViewController::kPasswordFormatMessage);
            return std::nullopt;
        }
        return fnd::Dictionary{{"mobileNo", phoneNo},
                               {"realName", nameTxt},
                               {"certType", "01"},
                               {"certPid", cardNo},
                               {"newPassword", password},
                               {"mobileMac", macTxt},
                               {"encodetype", "userpassword"},
                               {"obj_loading", "发送请求中,请稍候..."}};
    };
    road::send(*this,
               road::Request(kApplication)
                   .fill(fill)
                   .check(road::ReplyCheck(kApplication).sink({road::ReplyCheck::Layer::OtherRequest}, road::silent())),
               road::OnPayload([this](const fnd::Value&) { passwordReset(); }));
}

void ResetPasswordViewController::passwordReset() {
    showErrorMsg("修改密码成功");
    // Popping to the root also takes away the recovery step before this one, while back() removes
    // just this screen.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void ResetPasswordViewController::back() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
