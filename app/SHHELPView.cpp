/*
 * Builds help panels whose height follows their measured text, and places them in a view. Both
 * factory forms work from top to bottom: measure, add the labels and buttons, set the final frame,
 * then slip the background behind it all. In the second form a running offset carries the position
 * from one element to the next and ends as the panel's height. Button presses go through a named
 * action to a weakly held delegate, which can tell the buttons apart by tag.
 */
#include "app/SHHELPView.h"

#include <algorithm>

#include "common/OEM.h"
#include "common/Utils.h"
#include "platform/foundation/Format.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMetrics.h"
#include "protocol/GlobalInfo.h"

namespace {

constexpr double kFontSize = 13;
constexpr const char* kTextColor = "ddccff";

// White stands in if the hex text cannot be read as a colour.
ui::Color lightText() { return Utils::colorWithHexString(kTextColor).value_or(ui::Color::white()); }

}  // namespace

std::shared_ptr<SHHELPView> SHHELPView::initWithFrame(ui::Rect frame, const std::string& textKey, bool) {
    auto panel = ui::makeView<SHHELPView>(frame);
    const fnd::Value text = GlobalInfo::getHelpInfo(textKey);
    // Without a text the panel keeps the frame it was given and gets neither label nor background.
    if (!text.isText()) return panel;

    const ui::Font font = ui::Font::system(kFontSize);
    // The 20 taken off the width are the label's margins of 10 on the left and right. The height
    // of 10000 is only a generous bound for the measurement.
    const ui::Size size = ui::TextMetrics::sizeOf(*text.text(), font, {frame.size.width - 20, 10000},
                                                  ui::LineBreakMode::Clip);
    auto label = panel->createLabel(ui::Rect(10, 10, size.width, size.height), *text.text(), lightText(), font, false);
    label->setLineBreakMode(ui::LineBreakMode::Clip);
    // Zero lifts the line limit, so the label can use the whole measured height.
    label->setNumberOfLines(0);
    panel->addSubview(label);
    // The text height plus 10 above and below: text 48 high gives a panel of 68.
    panel->setFrame(ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, size.height + 20));
    panel->addBackground();
    return panel;
}

std::shared_ptr<SHHELPView> SHHELPView::initWithFrame(ui::Rect frame, const std::string& tt, bool buuton, int index,
                                                      int type) {
    auto panel = ui::makeView<SHHELPView>(frame);
    const double w = frame.size.width;
    const ui::Font font = ui::Font::system(kFontSize);
    const double lineHeight = ui::TextMetrics::lineHeight(font);
    panel->viewType = type;
    panel->title = tt;
    panel->setBackgroundColor(ui::Color::clear());
    // The y position where the next element goes, starting at the top margin. With a title 16 high
    // it becomes 21 after the title.
    double running = 5;

    auto measured = [&](const std::string& text) {
        return ui::TextMetrics::sizeOf(text, font, {w - 15, 999}, ui::LineBreakMode::TruncateTail).height;
    };
    const double titleHeight = measured(tt);
    auto titleLabel = panel->createLabel(ui::Rect(10, 5, w - 15, titleHeight), tt, lightText(), font, false);
    // The line limit comes from the measured height: 32 with a line height of 16 gives 2 lines.
    // The cast drops any fraction.
    titleLabel->setNumberOfLines(int(titleHeight / lineHeight));
    panel->addSubview(titleLabel);
    running += titleHeight;

    const ui::Color buttonTitle{0.2, 0, 0, 1, {}};
    if (buuton) {
        const std::string hint = fnd::format("%d. 使用本服务需预先注册为%@用户，注册请按",
                                             {static_cast<long long>(index), OEM::valueFor("name")});
        const double hintHeight = measured(hint);
        auto hintLabel = panel->createLabel(ui::Rect(10, running, w - 15, hintHeight), hint, ui::Color::black(), font,
                                            false);
        hintLabel->setNumberOfLines(int(hintHeight / lineHeight));
        panel->addSubview(hintLabel);
        // Places the button 15 below the hint's top, continuing the hint's sentence. With the hint
        // at 21 the button sits at 36; if it is 22 high, the offset then moves on to 36 + 22 + 5 =
        // 63.
        running += 15;
        const std::string registerTitle = "账户注册";
        auto button = ui::Button::make(ui::ButtonType::Custom);
        panel->setImgeButton(ui::Rect(65, running, ui::TextMetrics::sizeOf(registerTitle, font).width + 6,
                                      lineHeight + 6),
                             *button, "button1-normal.png", "button1-touch.png", kRegisterButtonTag, registerTitle,
                             buttonTitle, font);
        panel->addSubview(button);
        running += 5 + button->frame().size.height;
    } else {
        running += 5;
    }
    if (type == kServiceViewType) {
        const std::string serviceTitle = "拨打客服电话";
        auto button = ui::Button::make(ui::ButtonType::Custom);
        panel->setImgeButton(ui::Rect(168, 111, ui::TextMetrics::sizeOf(serviceTitle, font).width + 6, lineHeight + 6),
                             *button, "button1-normal.png", "button1-touch.png", kServiceButtonTag, serviceTitle,
                             buttonTitle, font);
        panel->addSubview(button);
    }
    panel->helpy = running;
    panel->setFrame(ui::Rect(frame.origin.x, frame.origin.y, w, running));
    // Must follow the final setFrame, because the background takes its size from the panel's
    // bounds at this moment.
    panel->addBackground();
    return panel;
}

// The panel must already be owned by a shared pointer, since it adds itself as a subview. Only its
// origin changes; the size from the factory stays.
void SHHELPView::showIn(const std::shared_ptr<ui::View>& view, ui::Point pos, ui::Size origSize) {
    ui::Rect f = frame();
    f.origin = pos;
    setFrame(f);
    view->addSubview(sharedSelf<SHHELPView>());
    if (auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(view)) {
        ui::Size content = scrollView->contentSize();
        // A panel 120 high against a reference of 100 adds 40; one 60 high would give -20, which
        // is held at 0 so that the content never shrinks.
        content.height += std::max(0.0, f.size.height - origSize.height + 20);
        scrollView->setContentSize(content);
    }
}

std::shared_ptr<ui::Label> SHHELPView::createLabel(ui::Rect frame, const std::string& text,
                                                   const ui::Color& textColor, const ui::Font& font, bool) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(textColor);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

void SHHELPView::setImgeButton(ui::Rect frame, ui::Button& button, const std::string& normal,
                               const std::string& highlighted, int tag, const std::optional<std::string>& title,
                               const ui::Color& titlecoler, const ui::Font& font) {
    button.setFrame(frame);
    button.setTag(tag);
    button.setBackgroundImage(ui::Image::named(normal));
    button.setBackgroundImage(ui::Image::named(highlighted), ui::ControlStateHighlighted);
    // The panel forwards the press to whichever delegate it has when the press happens.
    std::weak_ptr<SHHELPView> weak = sharedSelf<SHHELPView>();
    // The capture is weak because the panel itself keeps this handler; a strong one would form a
    // cycle and the panel would never be freed. A press with no panel, no button as sender or no
    // delegate is ignored.
    setActionHandler("registButtonAction:", [weak](const std::shared_ptr<fnd::Object>& sender) {
        auto self = weak.lock();
        auto pressed = std::dynamic_pointer_cast<ui::Button>(sender);
        if (!self || !pressed) return;
        if (auto d = self->delegte.lock()) d->registButtonAction(*pressed);
    });
    button.addTarget(sharedSelf(), "registButtonAction:", ui::ControlEventTouchDown);
    // Without a title the button's label, colour and font stay untouched, and the last two
    // arguments go unused.
    if (title) {
        button.titleLabel().setBackgroundColor(ui::Color::clear());
        button.setTitle(*title);
        button.setTitleColor(titlecoler);
        button.titleLabel().setFont(font);
    }
}

void SHHELPView::addBackground() {
    auto image = ui::Image::named("v2_label_bg.png");
    auto background = fnd::make<ui::ImageView>(image ? image->stretchable(5, 5) : nullptr);
    background->setFrame(bounds());
    // Index 0 puts the picture behind the labels and buttons already added; appended last, it
    // would cover them.
    insertSubview(background, 0);
}
