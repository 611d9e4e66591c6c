#pragma once
// A table row: content view with the text label, the detail label (value1, value2 and subtitle styles)
// and the image view, an accessory (type or view), selection style and state, and its reuse identifier.
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    const char* className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

    std::shared_ptr<View> contentView() { return content_; }
    std::shared_ptr<Label> textLabel();
    // Nothing for the default style.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();
    // The labels when they have been made (reading them does not make them).
    std::shared_ptr<Label> existingTextLabel() const { return text_; }
    std::shared_ptr<Label> existingDetailTextLabel() const { return detail_; }

    TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Blue;
    std::shared_ptr<View> backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView;
    int indentationLevel = 0;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false) { (void)animated; editing_ = editing; }
    bool showingDeleteConfirmation = false;

    // Before a dequeued cell is handed out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    void describe(std::vector<std::string>& parts) const override;

private:
    void build();
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_, accessoryView_, background_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    bool selected_ = false, highlighted_ = false, editing_ = false;
};

std::string describe(TableViewCellAccessoryType type);

}  // namespace ui
