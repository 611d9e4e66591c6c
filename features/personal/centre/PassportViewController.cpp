/*
 * Builds a password form from cells the screen itself keeps, checks the typed texts and sends the
 * change to the server. The layout function creates the table, fields and buttons; viewDidLoad
 * then styles them and connects the table, and viewDidAppear pairs the two code buttons. A press
 * on the confirm button runs the checks, and a request is filled only when none of them refuses.
 * An accepted reply shows a message and schedules the return to the previous screen.
 */
#include "features/personal/centre/PassportViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kClassName = "PassportViewController";

// An empty text counts as blank too, because the loop then finds nothing to object to. Only these
// four ASCII characters are skipped, so a full-width space is content.
bool blank(const std::string& text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Characters, not bytes: a UTF-8 continuation byte starts no character.
size_t characters(const std::string& text) {
    size_t count = 0;
    // The top two bits of a continuation byte are 10, so it adds 0 and every other byte adds 1:
    // "密码12" is 8 bytes long and counts as 4.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// One row of the form: a background image and a field over it.
std::shared_ptr<ui::TableViewCell> fieldCell(double width, const char* placeholder, bool secure,
                                             std::shared_ptr<ui::TextField>& field,
                                             std::vector<std::shared_ptr<ui::ImageView>>& backgrounds) {
    auto cell = fnd::make<ui::TableViewCell>();
    cell->setFrame(ui::Rect(0, 0, width, 50));
    auto background = ui::makeView<ui::ImageView>(ui::Rect(15, 5, width - 30, 40));
    cell->contentView()->addSubview(background);
    // Collected so that viewDidLoad can give the rows their image in one loop.
    backgrounds.push_back(background);
    // Ten points further in than the background on both sides, so text keeps clear of the image's
    // edge: at width 320 the image spans 15 to 305 and the field 25 to 295.
    field = ui::makeView<ui::TextField>(ui::Rect(25, 5, width - 50, 40));
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    cell->contentView()->addSubview(field);
    return cell;
}

}  // namespace

void PassportViewController::registerClass() {
    fnd::Registry::define<PassportViewController>(kClassName)
        .method("returnToParent", [](PassportViewController& s, const fnd::Arguments&) { s.returnToParent(); });
    // The layout fills the members of the owner it is given; an owner of another class gets the
    // bare root view.
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<PassportViewController*>(&owner);
        if (!s) return root;
        const double width = root->bounds().size.width;
        // Five rows of 50 need 250 of these 330 points, which leaves 80 for the spacing of the
        // grouped style; the confirm button starts below, at 350.
        s->passwdTbl = ui::makeView<ui::TableView>(ui::Rect(0, 0, width, 330), ui::TableViewStyle::Grouped);
        root->addSubview(s->passwdTbl);
        s->oldPasswdCell = fieldCell(width, "请输入原密码", true, s->oldPwdTxt, s->bgViews);
        s->newPasswdCell = fieldCell(width, "请输入新密码(不少于6位)", true, s->newPasswdTxt, s->bgViews);
        s->newPasswdCell2 = fieldCell(width, "请再次输入新密码", true, s->newPasswdTxt2, s->bgViews);
        s->macCell = fieldCell(width, "请输入验证码", false, s->macTxt, s->bgViews);
        s->macTxt->setKeyboardType(ui::KeyboardType::NumberPad);
        s->macSendCell = fnd::make<ui::TableViewCell>();
        s->macSendCell->setFrame(ui::Rect(0, 0, width, 50));
        // Two margins of 15 and a gap of 10 make the 40: at width 320 each button is 140 wide,
        // spanning 15 to 155 and 165 to 305.
        const double half = (width - 40) / 2;
        // The code buttons live in a row, outside the layout's view tree: they are filled here, not on waking.
        s->smsButton = ui::makeView<ZkButtonSMS>(ui::Rect(15, 5, half, 40));
        s->smsButton->setTag(0);
        s->smsButton->initUI();
        s->voiceButton = ui::makeView<ZkButtonSMS>(ui::Rect(25 + half, 5, half, 40));
        s->voiceButton->setTag(SMSButton::kVoiceTag);
        s->voiceButton->initUI();
        s->macSendCell->contentView()->addSubview(s->smsButton);
        s->macSendCell->contentView()->addSubview(s->voiceButton);
        s->nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(15, 350, width - 30, 44));
        s->nextBtn->setTitle(std::string("确认修改"));
        s->nextBtn->setTitleColor(ui::Color::white());
        // The screen owns the button that holds this action, so a shared pointer here would keep
        // both alive through each other.
        s->nextBtn->addAction([s] { s->submicClick(); });
        root->addSubview(s->nextBtn);
        return root;
    });
}

void PassportViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("修改密码");
    initBackTitle("back");
    if (nextBtn) {
        nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
        setCornerRadius(*nextBtn, 2);
    }
    const auto background = ui::Image::named("v2_label_bg.png");
    // The 5-point caps keep the image's corners unstretched. When the image can't be loaded, the
    // views are given none.
    for (const auto& view : bgViews) view->setImage(background ? background->stretchable(5, 5) : nullptr);
    const ui::Color grey = Utils::colorWithHexString("6f7278").value_or(ui::Color::black());
    // The code field is not in this list, since its text is white.
    for (const auto& field : {oldPwdTxt, newPasswdTxt, newPasswdTxt2}) {
        if (field) field->setTextColor(grey);
    }
    if (macTxt) macTxt->setTextColor(ui::Color::white());
    if (passwdTbl) {
        passwdTbl->setBackgroundView(nullptr);
        passwdTbl->setBackgroundColor(ui::Color::clear());
        // The screen owns the table, so the table gets only weak references back to it. Both are
        // set before reloadData, which asks them for the rows.
        passwdTbl->setDataSource(weakSelf<PassportViewController>());
        passwdTbl->setDelegate(weakSelf<PassportViewController>());
        passwdTbl->reloadData();
    }
}

void PassportViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // Each button is paired with the other one's view, so neither can be set up alone. This runs
    // again on every appearance.
    if (!smsButton || !voiceButton) return;
    if (auto button = smsButton->button()) setSMSButton(button, voiceButton);
    if (auto button = voiceButton->button()) setSMSButton(button, smsButton);
}

void PassportViewController::setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view) {
    // The pairing carries the same application name that submicClick sends the change under.
    button->pairWith(kApplication, view);
}

std::shared_ptr<ui::TableViewCell> PassportViewController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    if (path.section == 0) return oldPasswdCell;
    // The order here is the order on screen, and its length must agree with the 4 rows the header
    // reports for this section. The cells are kept rather than reused, because their fields hold
    // what the user has typed.
    const std::shared_ptr<ui::TableViewCell> rows[] = {newPasswdCell, newPasswdCell2, macCell, macSendCell};
    return path.row >= 0 && path.row < 4 ? rows[path.row] : nullptr;
}

std::optional<PassportViewController::Refusal> PassportViewController::check(const std::string& oldPassword,
                                                                             const std::string& newPassword,
                                                                             const std::string& repeated,
                                                                             const std::string& code) {
    if (blank(oldPassword)) return Refusal{"请填写原密码", true};
    if (blank(newPassword)) return Refusal{"请填写新密码", true};
    // The repeated text is measured as well, so "abcdef" with an empty repeat is refused for its
    // length and not as a mismatch. Six spaces never get this far: they are already refused as
    // blank.
    if (characters(newPassword) < 6 || characters(repeated) < 6) return Refusal{"密码不能少于6位", false};
    if (newPassword != repeated) return Refusal{"两次密码不匹配", true};
    // By now both new entries are equal, so comparing one of them with the old password is enough.
    if (newPassword == oldPassword) return Refusal{"新密码和原密码不能一样!", true};
    if (code.empty()) return Refusal{"请填写短信验证码", false};
    return std::nullopt;
}

void PassportViewController::submicClick() {
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        // A field that was never built reads as empty, and the checks then refuse it like one left
        // empty.
        auto text = [](const std::shared_ptr<ui::TextField>& field) { return field ? field->text() : std::string(); };
        if (const auto refusal = check(text(oldPwdTxt), text(newPasswdTxt), text(newPasswdTxt2), text(macTxt))) {
            if (refusal->alert) {
                // No delegate is needed: the single button only closes the alert.
                fnd::make<ui::AlertView>("出错了", refusal->text, std::weak_ptr<ui::AlertViewDelegate>(),
                                         std::string("确认"), std::vector<std::string>{})
                    ->show();
            } else {
                showErrorMsg(refusal->text);
            }
            // Without a dictionary there is nothing to send, so a refused form ends here with its
            // message shown.
            return std::nullopt;
        }
        // The number comes from the session, not from the form, and the passwords go out just as
        // typed, without trimming.
        return fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"password", text(oldPwdTxt)},
                               {"newPassword", text(newPasswdTxt)},
                               {"mobileMac", text(macTxt)},
                               {"encodetype", "userpassword"},
                               {"obj_loading", "正在操作,请稍候..."}};
    };
    road::send(*this, road::Request(kApplication).fill(fill).check(road::ReplyCheck(kApplication).ignoreOtherRequests()),
               [this](const fnd::Value&) { handleUserUpdatePwd(); });
}

void PassportViewController::handleUserUpdatePwd() {
    showErrorMsg("密码修改成功");
    // The weak reference lets the screen go away during the two seconds; the delayed call then
    // does nothing.
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kPopDelaySeconds), [weak = weakSelf<PassportViewController>()] {
        if (auto self = weak.lock()) self->returnToParent();
    });
}

void PassportViewController::returnToParent() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
