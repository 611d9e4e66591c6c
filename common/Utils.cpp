/*
 * Builds small ready-made interface pieces and text forms for screens to share. The titled buttons
 * start from one file-local helper, gain their images, colours and action, and are handed back
 * wrapped in a bar item. The card and amount helpers return a missing value as missing and a text
 * they need not change as it is. The class keeps nothing between calls: images, the hotline and
 * the user's picture are asked for each time.
 */
#include "common/Utils.h"

#include "common/ImageCategories.h"
#include "common/OEM.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextMetrics.h"

namespace {
// Lower-case letters are not accepted, so the text has to be uppercased first, as
// colorWithHexString does.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The leading hexadecimal digits of a two-character piece (0 when there are none).
int hexComponent(std::string_view piece) {
    int value = 0;
    for (char c : piece) {
        if (!isHexDigit(c)) break;
        // Digits sort before letters in ASCII, so one comparison tells them apart: "2C" gives 2,
        // then 2 * 16 + 12 = 44.
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}

std::shared_ptr<ui::Button> titledButton(ui::Rect frame, const std::string& title) {
    auto button = ui::Button::make(ui::ButtonType::Custom, frame);
    button->setTitle(title);
    button->titleLabel().setFont(ui::Font::boldSystem(12));
    return button;
}
}  // namespace

std::optional<ui::Color> Utils::colorWithHexString(const std::string& text) {
    // Uppercasing comes before the prefix test and the digit parsing, both of which know only
    // capitals; this is why "0x" and "662c01" work.
    std::string s = fnd::text::uppercase(fnd::text::trimWhitespaceAndNewlines(text));
    // This first check still counts the prefix: "0X1234" passes with 6 units, is left with 4 once
    // the prefix is gone, and is refused by the second check.
    if (fnd::text::utf16Length(s) < 6) return std::nullopt;
    if (s.starts_with("0X")) s = s.substr(2);
    const size_t n = fnd::text::utf16Length(s);
    // Six or eight characters, all of them one byte long.
    if ((n != 6 && n != 8) || s.size() != n) return std::nullopt;
    // Opacity stands in the last pair, not the first; six digits mean fully opaque.
    const int alpha = n == 8 ? hexComponent(std::string_view(s).substr(6, 2)) : 255;
    // The fixed offsets are within bounds because the length was settled above. "662C01" gives
    // 102, 44 and 1, which divided by 255 are 0.4, about 0.173 and about 0.004.
    auto part = [&](size_t at) { return hexComponent(std::string_view(s).substr(at, 2)); };
    return ui::Color{part(0) / 255.0, part(2) / 255.0, part(4) / 255.0, alpha / 255.0, {}};
}

std::string Utils::shortBackTitle(const std::string& title) {
    if (fnd::text::utf16Length(title) <= 4) return title;
    return fnd::text::substringTo(title, 3) + "...";
}

std::shared_ptr<ui::Button> Utils::backButton(const std::string& title) {
    // The 320 by 480 box bounds the measured text. A text measured 40 wide gives a button 65 wide;
    // the added 25 takes in the title insets of 15 and 8 set below.
    const ui::Size text = ui::TextMetrics::sizeOf(title, ui::Font::system(12), {320, 480}, ui::LineBreakMode::WordWrap);
    auto button = titledButton(ui::Rect(0, 0, text.width + 25, 29), title);
    button->titleEdgeInsets = {0, 15, 0, 8};
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button->setTitleColor(ui::Color::white());
    auto normal = ui::Image::named("back.png"), pressed = ui::Image::named("back-feedback.png");
    // An image that is not found is null, so it is tested before stretchable is called on it; that
    // state then gets a null background.
    button->setBackgroundImage(normal ? normal->stretchable(15, 0) : nullptr);
    button->setBackgroundImage(pressed ? pressed->stretchable(15, 0) : nullptr, ui::ControlStateHighlighted);
    return button;
}

std::shared_ptr<ZkBarButtonItem> Utils::backButtonWithName(const std::optional<std::string>& name,
                                                           const std::shared_ptr<fnd::Object>& target,
                                                           std::string action) {
    // The title is shortened before backButton measures it, so the width follows the short form. A
    // direct call of backButton keeps a long title whole.
    auto button = backButton(shortBackTitle(name.value_or("返回")));
    button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    // ZkBarButtonItem sets its tint on construction; the right-hand items below use the plain
    // class and get no tint from here.
    return fnd::make<ZkBarButtonItem>(button);
}

std::shared_ptr<ui::Label> Utils::titleLabelWithTitle(const std::string& title) {
    auto label = ui::makeView<ui::Label>(ui::Rect(0, 0, 200, 31));
    label->setText(title);
    label->setFont(ui::Font::boldSystem(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::white());
    label->setShadowColor(ui::Color{0, 0, 0, 0.5, {}});
    return label;
}

std::shared_ptr<ui::BarButtonItem> Utils::rightbuttonItemWithImage(const std::string& imageName,
                                                                   const std::optional<std::string>& highlightedImage,
                                                                   const std::shared_ptr<fnd::Object>& target,
                                                                   std::string action) {
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 50, 44));
    button->setImage(ui::Image::named(imageName));
    if (highlightedImage) button->setImage(ui::Image::named(*highlightedImage), ui::ControlStateHighlighted);
    // The negative right inset extends the image's area by 10 points on the right.
    button->imageEdgeInsets = {0, 0, 0, -10};
    button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    return fnd::make<ui::BarButtonItem>(button);
}

std::shared_ptr<ui::BarButtonItem> Utils::rightAddButtonItemWithTitle(const std::string& title,
                                                                      const std::shared_ptr<fnd::Object>& target,
                                                                      std::string action) {
    auto button = titledButton(ui::Rect(0, 0, 49, 30), title);
    // The optional colour is filled here because the literal has six digits.
    button->setTitleColor(colorWithHexString("662c01"), ui::ControlStateHighlighted);
    button->setTitleColor(ui::Color::white());
    button->setBackgroundImage(ui::Image::named("v2_right_add_normal.png"));
    button->setBackgroundImage(ui::Image::named("v2_right_add_selected.png"), ui::ControlStateHighlighted);
    button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    return fnd::make<ui::BarButtonItem>(button);
}

std::shared_ptr<ui::BarButtonItem> Utils::rightNextButtonItemWithTitle(const std::string& title,
                                                                       const std::shared_ptr<fnd::Object>& target,
                                                                       std::string action) {
    // Only the frame, title and font are set; unlike the add button above, this one gets no
    // colours or background pictures.
    auto button = titledButton(ui::Rect(0, 0, 50, 32), title);
    button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    return fnd::make<ui::BarButtonItem>(button);
}

ui::ImagePtr Utils::createImageWithColor(const ui::Color& color) { return imageWithColor(color); }

std::optional<std::string> Utils::newCardString(const std::optional<std::string>& cardNumber) {
    // With 8 units or fewer, the first four and the last four would already show the whole text,
    // so there is nothing to mask.
    if (!cardNumber || fnd::text::utf16Length(*cardNumber) <= 8) return cardNumber;
    const size_t n = fnd::text::utf16Length(*cardNumber);
    // The result has 12 units whatever the input's length: "1234567890123456" becomes
    // "1234****3456".
    return fnd::text::substringTo(*cardNumber, 4) + "****" + fnd::text::substringFrom(*cardNumber, n - 4);
}

void Utils::callHotLine(const std::shared_ptr<ui::View>& parentView) {
    sendCall(OEM::valueFor("hotline").stringValue(), parentView);
}

// The view is unnamed because the application opens the URL without it; callHotLine merely passes
// its own along.
void Utils::sendCall(const std::string& number, const std::shared_ptr<ui::View>&) {
    ui::Application::shared()->openURL("tel:" + number);
}

ui::ImagePtr Utils::getUserPic() {
    // The file is read anew on each call, so a replaced picture shows the next time. A file that
    // cannot be read or decoded falls through to the default picture.
    if (auto bytes = fnd::Sandbox::readFile(fnd::Sandbox::documents() + "/userImage.png"))
        if (auto picture = ui::Image::withData(*bytes)) return picture;
    return ui::Image::named("user_pic.png");
}

std::optional<std::string> Utils::handleMoneyString(const std::optional<std::string>& amount) {
    // A text without a point leaves here, which keeps the zeros of a whole amount such as "100".
    if (!amount || amount->find('.') == std::string::npos) return amount;
    std::string text = *amount;
    // "12.50" loses one zero and returns as "12.5" at the next test. "12.00" loses both, the loop
    // stops at "12.", and the point is removed after it. The point also stops the loop from eating
    // zeros of the whole part.
    do {
        if (!text.ends_with('0')) return text;
        text.pop_back();
    } while (!text.ends_with('.'));
    text.pop_back();
    return text;
}
