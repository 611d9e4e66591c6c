/*
 * Joins a text field and a cancel button into one search view and turns their events into calls on
 * the bar's delegate. Editing questions, focus changes and the search key come through
 * FieldDelegate, while text changes and cancel taps come as control actions handled by closures on
 * the field and the button. The delegate is held weakly and looked up at each event, so it may
 * change or vanish between two of them.
 */
#include "platform/ui/SearchBar.h"

#include <algorithm>

#include "platform/ui/MainThread.h"

namespace ui {

// Hands the field's editing to the bar's delegate. Owned by the bar, so the bar outlives every call.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}

    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_.delegate();
        // Without a delegate, editing is allowed.
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidBeginEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldChangeCharacters(TextField&, fnd::text::Range range, const std::string& replacement) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldChangeText(bar_, range, replacement);
    }
    // The keyboard's search key reports the search and keeps the text; it never inserts a line break.
    bool textFieldShouldReturn(TextField&) override {
        // The delegate may release the bar's last owner, and this object, which the bar owns,
        // would go with it; the local pointer delays that until the call returns.
        auto keep = bar_.sharedSelf<SearchBar>();
        if (auto d = bar_.delegate()) d->searchBarSearchButtonClicked(bar_);
        return false;
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar(Rect frame) : View(frame) {
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(BorderStyle::RoundedRect);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setClearButtonMode(ViewMode::WhileEditing);
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_->setDelegate(fieldDelegate_);
    // The field and the button can outlive the bar (a caller may hold them): their handlers act only while
    // the bar lives.
    std::weak_ptr<bool> alive = alive_;
    field_->setActionHandler("searchTextChanged:", [this, alive](const std::shared_ptr<fnd::Object>&) {
        if (!alive.expired()) textDidChange();
    });
    // The field is its own target, so the action reaches the handler set on it just above.
    field_->addTarget(field_, "searchTextChanged:", ControlEventEditingChanged);
    addSubview(field_);

    cancel_ = Button::make(ButtonType::Custom);
    cancel_->setTitle(kCancelTitle);
    // Hidden before the first layout, so the field starts at full width.
    cancel_->setHidden(true);
    cancel_->setActionHandler("searchCancelTapped:", [this, alive](const std::shared_ptr<fnd::Object>&) {
        if (!alive.expired()) cancelTapped();
    });
    cancel_->addTarget(cancel_, "searchCancelTapped:", ControlEventTouchUpInside);
    addSubview(cancel_);
    // Called from a constructor, this runs SearchBar's own layout even when a subclass overrides
    // it.
    layoutSubviews();
}

SearchBar::~SearchBar() = default;

void SearchBar::setShowsCancelButton(bool shows, bool) {
    cancel_->setHidden(!shows);
    // Layout also runs at once, so the field has its new width when the call returns; the
    // animation flag is ignored.
    setNeedsLayout();
    layoutSubviews();
}

void SearchBar::layoutSubviews() {
    const Size size = bounds().size;
    constexpr double kMargin = 8, kCancelWidth = 52;
    // In a bar 320 × 44 the field is 304 wide with the button hidden. With it shown the field is
    // 244 wide and ends at 252, and the button spans 260 to 312; both are 30 high. Narrower bars
    // stop the field's width at 0.
    const double cancelWidth = cancel_->isHidden() ? 0 : kCancelWidth + kMargin;
    field_->setFrame(Rect(kMargin, 7, std::max(0.0, size.width - 2 * kMargin - cancelWidth), std::max(0.0, size.height - 14)));
    cancel_->setFrame(Rect(size.width - kMargin - kCancelWidth, 7, kCancelWidth, std::max(0.0, size.height - 14)));
}

void SearchBar::cancelTapped() {
    requireMainThread("SearchBar::cancelTapped");
    // Keeps the bar alive if the delegate drops it while handling the tap.
    auto keep = sharedSelf<SearchBar>();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::textDidChange() {
    auto keep = sharedSelf<SearchBar>();
    if (auto d = delegate()) d->searchBarTextDidChange(*this, field_->text());
}

void SearchBar::describe(std::vector<std::string>& parts) const {
    parts.push_back("search");
    View::describe(parts);
}

}  // namespace ui
