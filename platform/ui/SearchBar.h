#pragma once
// A search bar: a one-line search field with an optional cancel button beside it. Its delegate hears what
// the user does: should-begin and did-begin editing, should-change (the UTF-16 range and its replacement)
// before each keystroke, text-did-change after it (and after the field's clear button), the keyboard's
// search key and the cancel button. Text set by code calls no delegate.
#include <memory>
#include <string>

#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual bool searchBarShouldChangeText(SearchBar&, fnd::text::Range, const std::string& /*replacement*/) {
        return true;
    }
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    static constexpr const char* kCancelTitle = "取消";

    SearchBar() : SearchBar(Rect(0, 0, 320, 44)) {}
    explicit SearchBar(Rect frame);
    ~SearchBar() override;
    const char* className() const override { return "SearchBar"; }

    const std::string& text() const { return field_->text(); }
    void setText(std::string text) { field_->setText(std::move(text)); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string p) { field_->setPlaceholder(std::move(p)); }
    KeyboardType keyboardType() const { return field_->keyboardType(); }
    void setKeyboardType(KeyboardType k) { field_->setKeyboardType(k); }
    bool showsCancelButton() const { return !cancel_->isHidden(); }
    void setShowsCancelButton(bool shows, bool animated = false);

    // The image drawn behind the field (none unless set).
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image) {
        backgroundImage_ = std::move(image);
        setNeedsDisplay();
    }

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }

    // The field the user types into, and the cancel button (hidden unless shown).
    const std::shared_ptr<TextField>& searchField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

    bool isEditing() const { return field_->isEditing(); }
    bool canBecomeFirstResponder() const override { return field_->canBecomeFirstResponder(); }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }

    void layoutSubviews() override;
    void describe(std::vector<std::string>& parts) const override;

private:
    class FieldDelegate;
    void cancelTapped();
    void textDidChange();

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<Image> backgroundImage_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
