/*
 * Stores titles, colours and images in maps keyed by control state and derives everything shown
 * from them. The current values, layout rectangles, fitting size and descriptions go through the
 * same state lookup, so they agree with each other. The title label is created on demand and
 * supplies the font for measuring.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/MainThread.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

std::shared_ptr<Button> Button::make(ButtonType type, Rect frame) {
    auto b = fnd::make<Button>(type);
    b->setFrame(frame);
    // Set for the normal state, so other states inherit this colour until they get their own.
    if (type == ButtonType::RoundedRect) b->setTitleColor(Color::rgb(0, 122, 255));
    return b;
}

// Tries the exact state, then selected, then normal. Selected and highlighted together use the
// selected value if there is one, while highlighted alone goes straight to normal. A stored null
// counts as missing, but an empty title is a value and hides the normal one.
template <class T>
T Button::lookup(const std::map<unsigned, T>& map, unsigned state) {
    auto it = map.find(state);
    if (it != map.end() && it->second) return it->second;
    // Selected and highlighted together fall back to selected, then to normal.
    if (state & ControlStateSelected) {
        it = map.find(ControlStateSelected);
        if (it != map.end() && it->second) return it->second;
    }
    it = map.find(ControlStateNormal);
    return it != map.end() ? it->second : T{};
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    requireMainThread("Button::setTitle");
    titles_[state] = std::move(title);
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

void Button::setTitleColor(std::optional<Color> color, unsigned state) { colors_[state] = std::move(color); }

std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(colors_, state); }

void Button::setImage(ImagePtr image, unsigned state) { images_[state] = std::move(image); }

ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state); }

void Button::setBackgroundImage(ImagePtr image, unsigned state) { backgrounds_[state] = std::move(image); }

ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state); }

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }
std::optional<Color> Button::currentTitleColor() const { return titleColorForState(state()); }
ImagePtr Button::currentImage() const { return imageForState(state()); }
ImagePtr Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

Label& Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = fnd::make<Label>();
        titleLabel_->setFont(Font::system(15));
        titleLabel_->setTextAlignment(TextAlignment::Center);
    }
    // Refreshed on each call, so text written straight to the label lasts only until the next
    // call; font and alignment stay.
    titleLabel_->setText(currentTitle());
    return *titleLabel_;
}

// Measuring from const methods goes through here and may therefore create the label.
const Label& Button::titleLabel() const { return const_cast<Button*>(this)->titleLabel(); }

Rect Button::contentRectForBounds(Rect bounds) const {
    return bounds.inset(contentEdgeInsets.top, contentEdgeInsets.left, contentEdgeInsets.bottom,
                        contentEdgeInsets.right);
}

Rect Button::imageRectForContentRect(Rect content) const {
    auto image = currentImage();
    if (!image) return Rect(content.midX(), content.midY(), 0, 0);
    Size s = image->size();
    Size t = TextMetrics::sizeOf(currentTitle(), titleLabel().font());
    // Image and title are centred as one group with the image on the left. In a content 100 wide
    // starting at 0, an image of 20 and a title of 40 leave 20 on each side: the image spans 20 to
    // 40, the title 40 to 80.
    double total = s.width + t.width;
    double x = content.minX() + (content.size.width - total) / 2;
    Rect r(x, content.minY() + (content.size.height - s.height) / 2, s.width, s.height);
    // The insets apply after centring, so they change this rectangle without moving the title.
    return r.inset(imageEdgeInsets.top, imageEdgeInsets.left, imageEdgeInsets.bottom, imageEdgeInsets.right);
}

Rect Button::titleRectForContentRect(Rect content) const {
    Size t = TextMetrics::sizeOf(currentTitle(), titleLabel().font());
    auto image = currentImage();
    double iw = image ? image->size().width : 0;
    // Must add up the same widths as imageRectForContentRect, or image and title would overlap or
    // drift apart.
    double total = iw + t.width;
    double x = content.minX() + (content.size.width - total) / 2 + iw;
    Rect r(x, content.minY() + (content.size.height - t.height) / 2, t.width, t.height);
    return r.inset(titleEdgeInsets.top, titleEdgeInsets.left, titleEdgeInsets.bottom, titleEdgeInsets.right);
}

// The proposed size is ignored. Without insets, a 40 × 18 title and a 20 × 24 image need 60 × 24;
// a 30 × 30 background raises that to 60 × 30. Title and image insets do not count.
Size Button::sizeThatFits(Size) const {
    Size t = TextMetrics::sizeOf(currentTitle(), titleLabel().font());
    Size i = currentImage() ? currentImage()->size() : Size{};
    Size b = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{};
    double w = t.width + i.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    return {std::max(w, b.width), std::max(h, b.height)};
}

std::vector<std::string> Button::texts() const {
    std::string t = currentTitle();
    if (t.empty()) return {};
    return {t};
}

bool Button::showsText(const std::string& text) const {
    const std::string t = currentTitle();
    // Matches the whole title exactly; a button without a title matches nothing, not even empty
    // text.
    return !t.empty() && t == text;
}

// The background image is named only when there is neither an image nor a title to identify the
// button by.
void Button::describe(std::vector<std::string>& parts) const {
    if (auto i = currentImage()) parts.push_back("image=" + i->name());
    else if (auto b = currentBackgroundImage(); b && currentTitle().empty()) parts.push_back("image=" + b->name());
    Control::describe(parts);
}

}  // namespace ui
