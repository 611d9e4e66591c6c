/*
 * Turns a service description of two to four pieces into a form, and the filled form into a text
 * message. The layout registered here builds the views straight into the controller's public
 * fields. viewDidLoad then reads data to fill, show or hide them, so setData has to come before
 * the view loads. On send, composedMessage reads the text back from the views rather than from
 * data, and the inherited showSMSPicker takes it together with the phone number.
 */
#include "features/banking/cardhelper/SendMessageViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

namespace {

// A desc of "金额" gives the placeholder "请输入金额".
std::string typedPrompt(const fnd::Value& part) { return "请输入" + part["desc"].stringValue(); }

}  // namespace

void SendMessageViewController::registerClass() {
    fnd::Registry::define<SendMessageViewController>("SendMessageViewController")
        .method("setData:", [](SendMessageViewController& s, const fnd::Arguments& a) {
            if (!a.empty()) s.setData(a.at(0));
        })
        .method("send:", [](SendMessageViewController& s, const fnd::Arguments&) { s.send(); });
    // The name equals the layout name that the constructor passes to its base. An owner of another
    // class gets the bare root view, with no fields filled in.
    ui::LayoutRegistry::add("SendMessageViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<SendMessageViewController*>(&owner);
        if (!screen) return root;
        auto background = ui::Image::named("v2_label_bg.png");
        if (background) background = background->stretchable(5, 5);
        // The background is added first so that the text field lies on top of it, inset by 8 at
        // the sides and 3 above and below: for y = 50 the background spans 50 to 86 and the field
        // 53 to 83.
        auto field = [&](double y, std::shared_ptr<ui::ImageView>& bg) {
            bg = ui::makeView<ui::ImageView>(ui::Rect(20, y, 280, 36));
            bg->setImage(background);
            auto made = ui::makeView<ui::TextField>(ui::Rect(28, y + 3, 264, 30));
            root->addSubview(bg);
            root->addSubview(made);
            return made;
        };
        screen->part1Label = ui::makeView<ui::Label>(ui::Rect(20, 20, 280, 24));
        root->addSubview(screen->part1Label);
        screen->part2Field = field(50, screen->part2BgView);
        screen->part3LeftLabel = ui::makeView<ui::Label>(ui::Rect(20, 92, 280, 24));
        // Has the same frame as the left label; for two to four pieces viewDidLoad shows at most
        // one of them, so their texts do not overlap.
        screen->part3RightLabel = ui::makeView<ui::Label>(ui::Rect(20, 92, 280, 24));
        screen->part3RightLabel->setTextAlignment(ui::TextAlignment::Right);
        root->addSubview(screen->part3LeftLabel);
        root->addSubview(screen->part3RightLabel);
        screen->part4Field = field(122, screen->part4BgView);
        screen->sendBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 175, 280, 40));
        screen->sendBtn->setTitle(std::string(kSend));
        screen->sendBtn->setTitleColor(ui::Color::white());
        screen->sendBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        screen->sendBtn->layer().cornerRadius = 2;
        screen->sendBtn->addTarget(owner.shared_from_this(), "send:", ui::ControlEventTouchUpInside);
        root->addSubview(screen->sendBtn);
        return root;
    });
}

void SendMessageViewController::setTextField(ui::TextField& field, int64_t keyboardType) {
    field.setKeyboardType(keyboardType == 0 ? ui::KeyboardType::NumberPad : ui::KeyboardType::Default);
}

void SendMessageViewController::viewDidLoad() {
    MessageSendViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(data["name"].stringValue());
    if (!part1Label || !part2Field || !part4Field) return;
    const fnd::Value& parts = data["parts"];
    const size_t count = parts.isArray() ? parts.count() : 0;
    // The typed piece of the second line.
    auto typed = [](ui::TextField& field, const fnd::Value& part, int64_t& limit) {
        field.setPlaceholder(typedPrompt(part));
        setTextField(field, part["keyboardType"].integerValue());
        limit = part["limit"].integerValue();
    };
    auto showFourth = [&](const fnd::Value& part) {
        part4Field->setHidden(false);
        if (part4BgView) part4BgView->setHidden(false);
        typed(*part4Field, part, part4FieldLimit);
    };
    auto hideFourth = [&] {
        part4Field->setHidden(true);
        if (part4BgView) part4BgView->setHidden(true);
    };
    // Common start for two to four pieces: the first is fixed, the second typed, and everything
    // after them is hidden until the branches below bring it back. With two pieces it stays
    // hidden.
    if (count >= 2 && count <= 4) {
        part1Label->setText(parts[0]["desc"].stringValue());
        typed(*part2Field, parts[1], part2FieldLimit);
        part3LeftLabel->setHidden(true);
        part3RightLabel->setHidden(true);
        hideFourth();
    }
    // A third and last piece is fixed text when its type is 0 and typed otherwise. Among four
    // pieces the type is not consulted: the third is fixed and the fourth typed.
    if (count == 3 && parts[2]["type"].integerValue() == 0) {
        part3LeftLabel->setHidden(false);
        part3LeftLabel->setText(parts[2]["desc"].stringValue());
    } else if (count == 3) {
        showFourth(parts[2]);
    } else if (count == 4) {
        part3RightLabel->setHidden(false);
        part3RightLabel->setText(parts[2]["desc"].stringValue());
        showFourth(parts[3]);
    }
    part2Field->becomeFirstResponder();
}

void SendMessageViewController::touchesBegan() { view()->endEditing(true); }

// Labels of the third piece count only while visible, typed fields by what they hold. Fixed "A",
// typed "12", fixed "B" and typed "34" give "A12B34"; an empty field simply adds nothing.
std::string SendMessageViewController::composedMessage() const {
    std::string body = part1Label ? part1Label->text() : std::string();
    if (part2Field && !part2Field->text().empty()) body += part2Field->text();
    if (part3LeftLabel && !part3LeftLabel->isHidden()) body += part3LeftLabel->text();
    if (part3RightLabel && !part3RightLabel->isHidden()) body += part3RightLabel->text();
    if (part4Field && !part4Field->text().empty()) body += part4Field->text();
    return body;
}

void SendMessageViewController::send() {
    // Editing ends first, so the keyboard is on its way out before the composer or an alert
    // appears.
    view()->endEditing(true);
    showSMSPicker(composedMessage(), data["phone"].stringValue());
}
