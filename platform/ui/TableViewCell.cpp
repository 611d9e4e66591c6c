/*
 * Builds and arranges the contents of one table row. The content view exists from the start, while
 * the labels and image view are made together by build when one of their getters is first called.
 * Setters that change the arrangement ask for a layout, and layoutSubviews then splits the width
 * between the accessory and the content and places the labels by style.
 */
#include "platform/ui/TableViewCell.h"

namespace ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    content_ = std::make_shared<View>(Rect(0, 0, 320, 44));
    // The content view follows the cell's size until layoutSubviews narrows it for an accessory.
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    content_->setBackgroundColor(Color::clear());
    addSubview(content_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    build();
    return text_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    build();
    return detail_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    build();
    return image_;
}

// Runs its body once, with text_ as the marker: when it is set, image_ exists too, and so does
// detail_ for styles other than Default. layoutSubviews uses them without further checks on that
// ground.
void TableViewCell::build() {
    if (text_) return;
    text_ = fnd::make<Label>();
    text_->setFont(Font::boldSystem(style_ == TableViewCellStyle::Default ? 20 : 17));
    content_->addSubview(text_);
    if (style_ != TableViewCellStyle::Default) {
        detail_ = fnd::make<Label>();
        detail_->setFont(Font::system(style_ == TableViewCellStyle::Subtitle ? 14 : 17));
        detail_->setTextColor(style_ == TableViewCellStyle::Value1 ? Color::rgb(56, 84, 135) : Color::gray());
        content_->addSubview(detail_);
    }
    image_ = fnd::make<ImageView>();
    content_->addSubview(image_);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_ && accessoryView_->superview() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (background_ && background_->superview() == this) background_->removeFromSuperview();
    background_ = std::move(v);
    if (background_) {
        background_->setFrame(bounds());
        // Index 0 puts the background behind the content view.
        insertSubview(background_, 0);
    }
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    // The label is tested directly, because going through textLabel() would create it.
    if (text_) text_->setHighlighted(selected);
}

void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    // An accessory view takes precedence over accessoryType. A view 20 wide in a cell of 320 takes
    // 30, leaving 290 for the content and putting the view at x 290, with 10 to its right.
    double accessoryWidth = accessoryView_ ? accessoryView_->frame().size.width + 10
                            : accessoryType != TableViewCellAccessoryType::None ? 30
                                                                                : 0;
    content_->setFrame(Rect(0, 0, b.size.width - accessoryWidth, b.size.height));
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        accessoryView_->setFrame(Rect(b.size.width - f.size.width - 10, (b.size.height - f.size.height) / 2, f.size.width,
                                      f.size.height));
    }
    if (!text_) return;
    Rect c = content_->bounds();
    double x = 10;
    // The text starts after the image if there is one: an image 30 wide moves x from 10 to 50, and
    // a content width of 290 then leaves w at 230.
    if (image_->image()) {
        Size s = image_->image()->size();
        image_->setFrame(Rect(x, (c.size.height - s.height) / 2, s.width, s.height));
        x += s.width + 10;
    }
    double w = c.size.width - x - 10;
    switch (style_) {
        case TableViewCellStyle::Default: text_->setFrame(Rect(x, 0, w, c.size.height)); break;
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2:
            // Both labels get half the width: with w 270 and x 10, the text spans 10 to 145 and
            // the detail 145 to 280.
            text_->setFrame(Rect(x, 0, w / 2, c.size.height));
            detail_->setFrame(Rect(x + w / 2, 0, w / 2, c.size.height));
            detail_->setTextAlignment(style_ == TableViewCellStyle::Value1 ? TextAlignment::Right : TextAlignment::Left);
            break;
        case TableViewCellStyle::Subtitle:
            // In a row 44 high the text runs from 2 to 26.2 and the detail from 24.2 to 41.8.
            text_->setFrame(Rect(x, 2, w, c.size.height * 0.55));
            detail_->setFrame(Rect(x, c.size.height * 0.55, w, c.size.height * 0.4));
            break;
    }
}

std::string describe(TableViewCellAccessoryType type) {
    switch (type) {
        case TableViewCellAccessoryType::None: return "";
        case TableViewCellAccessoryType::DisclosureIndicator: return ">";
        case TableViewCellAccessoryType::DetailDisclosureButton: return "(>)";
        case TableViewCellAccessoryType::Checkmark: return "checkmark";
    }
    return "";
}

void TableViewCell::describe(std::vector<std::string>& parts) const {
    // The ui:: prefix is needed because the member describe hides the free function. Its empty
    // answer for None keeps the accessory out of the description.
    if (auto a = ui::describe(accessoryType); !a.empty()) parts.push_back("accessory=" + a);
    if (selected_) parts.push_back("selected");
    if (showingDeleteConfirmation) parts.push_back("delete?");
    View::describe(parts);
}

}  // namespace ui
