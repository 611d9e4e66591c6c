/*
 * Builds bar buttons, titles, alerts and styled controls for the screen that mixes this class in.
 * The builders reach the screen's controller side through controller() and sharedController(); the
 * latter also registers the named actions, so a button never gets its target before those names
 * are defined. A pressed button sends its action by name, the registered handler casts the
 * controller back to the mixin, and the virtual hook runs. Titled left and right bars go to
 * targetItem(), while the back buttons and initOstrelViewControllerEX use the controller's own
 * navigationItem.
 */
#include "common/OstrelUIViewController.h"

#include <mutex>

#include "common/NavigationCategories.h"
#include "common/Utils.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"

namespace {
// This title doubles as a switch: rightBar compares against it to choose both the images and the
// action.
constexpr const char* kNextStepTitle = "下一步";
constexpr double kBarHeight = 44, kBarMargin = 12;

// A cross-cast between sibling bases; it gives null for a controller that does not mix this class
// in, and the handlers below rely on that.
OstrelUIViewController* mixinOf(ui::ViewController& c) { return dynamic_cast<OstrelUIViewController*>(&c); }

void popAnimated(ui::ViewController& c) {
    // A controller outside a navigation stack has nothing to pop, so the call does nothing.
    if (auto navigation = c.navigationController()) navigation->popViewControllerAnimated(true);
}
}  // namespace

void OstrelUIViewController::registerClass() {
    // sharedController() comes through here on every call, so the definitions must be guarded to
    // run once.
    static std::once_flag once;
    std::call_once(once, [] {
        // This entry only carries actions for existing controllers; its factory returns a null
        // pointer.
        fnd::Registry::define<ui::ViewController>("ViewController")
            .factory([] { return std::shared_ptr<ui::ViewController>(); })
            .method("showInfo", [](ui::ViewController& c, const fnd::Arguments&) {
                if (auto* m = mixinOf(c)) m->showInfo();
            })
            .method("nextStep", [](ui::ViewController& c, const fnd::Arguments&) {
                if (auto* m = mixinOf(c)) m->nextStep();
            })
            .method("gotoBackEx:", [](ui::ViewController& c, const fnd::Arguments& a) {
                if (auto* m = mixinOf(c)) {
                    // The first argument is the sender, which the trailing colon in the action
                    // name stands for; showInfo and nextStep have no colon and ignore their
                    // arguments.
                    m->gotoBackEx(a.at(0).handle());
                } else {
                    popAnimated(c);
                }
            });
    });
}

// The reference cast throws std::bad_cast if the object is not also a ui::ViewController. That
// includes calls made while this base is still being constructed, when the derived screen does not
// exist yet.
ui::ViewController& OstrelUIViewController::controller() { return dynamic_cast<ui::ViewController&>(*this); }

std::shared_ptr<ui::ViewController> OstrelUIViewController::sharedController() {
    registerClass();
    // shared_from_this needs the screen to be owned by a shared_ptr already, so methods that come
    // through here belong after construction, not in a screen's constructor.
    return std::static_pointer_cast<ui::ViewController>(controller().shared_from_this());
}

void OstrelUIViewController::gotoBackEx(const std::shared_ptr<fnd::Object>&) { popAnimated(controller()); }

std::shared_ptr<ui::AlertView> OstrelUIViewController::showMessage(const std::string& message, const std::string& title,
                                                                   const std::string& leftButtonText,
                                                                   const std::string& rightButtonText) {
    // Null when the screen does not implement the alert delegate; the alert is still shown.
    auto delegate = std::dynamic_pointer_cast<ui::AlertViewDelegate>(sharedController());
    auto alert = fnd::make<ui::AlertView>(title, message, delegate, leftButtonText,
                                          std::vector<std::string>{rightButtonText});
    alert->show();
    return alert;
}

void OstrelUIViewController::setLabel(ui::Label& label, ui::Rect frame, const std::string& text,
                                      std::optional<ui::Color> textColor, const ui::Font& font, bool shadow) {
    label.setFrame(frame);
    label.setText(text);
    label.setFont(font);
    // Without a colour the label keeps the one it has.
    if (textColor) label.setTextColor(*textColor);
    label.setBackgroundColor(ui::Color::clear());
    // False adds no shadow but does not clear an earlier one, which matters when a label is styled
    // again.
    if (shadow) {
        label.setShadowColor(ui::Color::white());
        label.setShadowOffset({0, 2});
    }
}

std::shared_ptr<JXLabel> OstrelUIViewController::createLabel(ui::Rect frame, const std::string& text,
                                                             std::optional<ui::Color> textColor, const ui::Font& font,
                                                             bool shadow) {
    auto label = fnd::make<JXLabel>();
    setLabel(*label, frame, text, std::move(textColor), font, shadow);
    return label;
}

void OstrelUIViewController::createTitle() {
    ui::ViewController& c = controller();
    // With no title, a title view set earlier stays in place.
    if (c.title().empty()) return;
    const ui::Size size = ui::TextMetrics::sizeOf(c.title(), ui::Font::boldSystem(20));
    const double width = c.view()->bounds().size.width;
    // Centres the measured text both ways: in a view 320 wide, a text of 100 × 24 lands at x =
    // (320 - 100) / 2 = 110 and y = (44 - 24) / 2 = 10.
    auto label = ui::makeView<ui::Label>(ui::Rect((width - size.width) / 2, (kBarHeight - size.height) / 2,
                                                  size.width, size.height));
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::system(20));
    label->setText(c.title());
    c.navigationItem()->setTitleView(label);
}

std::shared_ptr<ui::NavigationItem> OstrelUIViewController::targetItem() {
    // An owner may answer null, in which case the controller's own item below is used.
    if (auto* owner = dynamic_cast<NavItemOwner*>(this))
        if (auto item = owner->navItem()) return item;
    return controller().navigationItem();
}

std::shared_ptr<ui::Button> OstrelUIViewController::titledBarButton(const std::string& title, const std::string& normal,
                                                                    const std::string& highlighted, bool right) {
    auto normalImage = ui::Image::named(normal);
    // Without its image (a bundle that lacks it) the button fits its title, so it can still be pressed.
    const ui::Size size = normalImage ? normalImage->size()
                                      : ui::TextMetrics::sizeOf(title, ui::Font::boldSystem(12));
    // The screen width stands in when there is no navigation controller to supply a bar.
    double barWidth = ui::Screen::bounds().size.width;
    if (auto navigation = controller().navigationController()) barWidth = navigation->navigationBar()->bounds().size.width;
    // With a bar 320 wide and an image 50 wide, the right button starts at 320 - 12 - 50 = 258 and
    // the left one at 12.
    const double x = right ? barWidth - kBarMargin - size.width : kBarMargin;
    auto button = ui::Button::make(ui::ButtonType::Custom,
                                   ui::Rect(x, (kBarHeight - size.height) / 2, size.width, size.height));
    button->setTitle(title);
    button->titleLabel().setFont(ui::Font::boldSystem(12));
    button->setTitleColor(ui::Color::white());
    button->setBackgroundImage(normalImage);
    button->setBackgroundImage(ui::Image::named(highlighted), ui::ControlStateHighlighted);
    return button;
}

void OstrelUIViewController::rightBar(const std::string& title, const std::string& otherNormal,
                                      const std::string& otherHighlighted, ui::NavigationItem& item) {
    const bool next = title == kNextStepTitle;
    // For the next-step title the caller's image names are ignored in favour of a fixed pair.
    auto button = next ? titledBarButton(title, "v2_right_item.png", "v2_right_item_selected.png", true)
                       : titledBarButton(title, otherNormal, otherHighlighted, true);
    // These names must match the ones defined in registerClass, without a colon. The action fires
    // on touch down, unlike the left and back buttons, which wait for touch up inside.
    button->addTarget(sharedController(), next ? "nextStep" : "showInfo", ui::ControlEventTouchDown);
    item.setRightBarButtonItem(fnd::make<ui::BarButtonItem>(button));
}

void OstrelUIViewController::initRightBar(const std::optional<std::string>& title) {
    if (!title) return;
    rightBar(*title, "button_right.png", "button_right_selected.png", *targetItem());
}

void OstrelUIViewController::initLeftBar(const std::optional<std::string>& title) {
    if (!title) return;
    auto button = titledBarButton(*title, "button_right.png", "button_right_selected.png", false);
    button->addTarget(sharedController(), "leftBarButtonTapped", ui::ControlEventTouchUpInside);
    // ZkBarButtonItem is used here, whereas the right button is wrapped in a plain
    // ui::BarButtonItem.
    setLeftItem(*targetItem(), fnd::make<ZkBarButtonItem>(button));
}

void OstrelUIViewController::initBackTitle(const std::string& imageName) {
    // Sets the item directly instead of through setLeftItem, so it does not get the 10-point
    // shift.
    controller().navigationItem()->setLeftBarButtonItem(barButtonItem(imageName, "", sharedController(), "gotoBackEx:"));
}

void OstrelUIViewController::initBackItemWithImageName(const std::string& imageName) {
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 20, 17));
    button->setBackgroundImage(ui::Image::named(imageName + ".png"));
    button->setBackgroundImage(ui::Image::named(imageName + "_a.png"), ui::ControlStateHighlighted);
    button->addTarget(sharedController(), "gotoBackEx:", ui::ControlEventTouchUpInside);
    // The spacer only takes up room, hence the null target and empty action.
    auto space = fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::FixedSpace, nullptr, "");
    space->width = 8;
    space->setStyle(ui::BarButtonItemStyle::Done);
    // Order matters: the spacer comes first so that it sits between the bar's edge and the button.
    controller().navigationItem()->setLeftBarButtonItems({space, fnd::make<ZkBarButtonItem>(button)});
}

OstrelUIViewController& OstrelUIViewController::initOstrelViewControllerEX(const std::string& title,
                                                                           const std::optional<std::string>& backtitle,
                                                                           const std::optional<std::string>& nibName,
                                                                           const std::optional<std::string>& rightbar) {
    ui::ViewController& c = controller();
    // Without a layout name the controller keeps the one it already has.
    if (nibName) c.setLayoutName(*nibName);
    c.setTitle(title);
    auto item = c.navigationItem();
    if (backtitle) {
        // The title goes through shortBackTitle first, so the button may show a different text
        // from the one passed in.
        auto button = Utils::backButton(Utils::shortBackTitle(*backtitle));
        button->addTarget(sharedController(), "gotoBackEx:", ui::ControlEventTouchUpInside);
        auto back = fnd::make<ZkBarButtonItem>(button);
        back->setStyle(ui::BarButtonItemStyle::Done);
        setLeftItem(*item, back);
    } else {
        // Without a back title the kit's automatic back button is hidden too, so this call leaves
        // the bar with no way back.
        item->setHidesBackButton(true);
    }
    // The item here is the controller's own, so a screen that draws its own bar does not get this
    // button there; initRightBar covers that case.
    if (rightbar) rightBar(*rightbar, "v2_right_add_normal.png", "v2_right_add_selected.png", *item);
    // Returning the mixin lets the caller chain further calls.
    return *this;
}

void OstrelUIViewController::setScrollviewProperty(ui::ScrollView& scrollView, ui::Size size) {
    scrollView.setClipsToBounds(true);
    scrollView.setBackgroundColor(ui::Color::clear());
    scrollView.bounces = true;
    scrollView.scrollEnabled = true;
    scrollView.setContentSize(size);
}

void OstrelUIViewController::setTextInputProperty(ui::TextField& field, ui::BorderStyle borderStyle,
                                                  const std::string& placeholder, bool secureTextEntry,
                                                  ui::KeyboardType keyboardType) {
    field.setBorderStyle(borderStyle);
    field.setPlaceholder(placeholder);
    field.setSecureTextEntry(secureTextEntry);
    field.setKeyboardType(keyboardType);
    field.setFont(ui::Font::system(14));
    field.setBackgroundColor(ui::Color::clear());
    field.setReturnKeyType(ui::ReturnKeyType::Done);
    field.setClearButtonMode(ui::ViewMode::WhileEditing);
    field.setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

namespace {
// Shared tail of the two image-button setters, which differ only in whether the images go behind
// the title or in front as the button's image.
void styleImageButton(ui::Rect frame, ui::Button& button, int tag, const std::optional<std::string>& title,
                      const ui::Color& titleColor, const ui::Font& font) {
    button.setFrame(frame);
    button.setTag(tag);
    // Without a title only frame and tag change; a title, colour or font set earlier remains.
    if (!title) return;
    button.titleLabel().setBackgroundColor(ui::Color::clear());
    button.setTitle(*title);
    button.setTitleColor(titleColor);
    button.titleLabel().setFont(font);
}
}  // namespace

void OstrelUIViewController::setImgeButton(ui::Rect frame, ui::Button& button, const std::string& normal,
                                           const std::string& highlighted, int tag,
                                           const std::optional<std::string>& title, const ui::Color& titlecoler,
                                           const ui::Font& font) {
    button.setBackgroundImage(ui::Image::named(normal));
    button.setBackgroundImage(ui::Image::named(highlighted), ui::ControlStateHighlighted);
    styleImageButton(frame, button, tag, title, titlecoler, font);
}

void OstrelUIViewController::setBackgroundImageButton(ui::Rect frame, ui::Button& button, const std::string& normal,
                                                      const std::string& highlighted, int tag,
                                                      const std::optional<std::string>& title,
                                                      const ui::Color& titlecoler, const ui::Font& font) {
    button.setImage(ui::Image::named(normal));
    button.setImage(ui::Image::named(highlighted), ui::ControlStateHighlighted);
    styleImageButton(frame, button, tag, title, titlecoler, font);
}

bool OstrelUIViewController::checkEmpty(const ui::TextField& field) { return field.text().empty(); }

void OstrelUIViewController::endFormEditing() {
    // Checking first avoids asking for the view of a screen that has not loaded it, where no field
    // can be in editing yet.
    if (controller().isViewLoaded()) controller().view()->endEditing(true);
}
