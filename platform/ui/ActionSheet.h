/*
 * Buttons live in one vector and are known by their index; the cancel and destructive roles are
 * merely indexes into it, with -1 for none. The delegate and the host view are held weakly, so a
 * sheet keeps neither alive. Once dismissed, the same object can be shown again.
 */
#pragma once
// A sheet of choices shown over a view: title, buttons with a cancel and a destructive one, delegate told
// of the press and the dismissal.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class ActionSheet;

// The calls have empty bodies, so a delegate overrides just the ones it needs. The sheet is passed
// by reference and stays alive for the length of the call.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int) {}
    virtual void actionSheetCancel(ActionSheet&) {}
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public View {
public:
    // Buttons in the platform's order: destructive, the others, cancel last.
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {},
                std::optional<std::string> cancelButtonTitle = std::nullopt,
                std::optional<std::string> destructiveButtonTitle = std::nullopt,
                std::vector<std::string> otherButtonTitles = {});
    const char* className() const override { return "ActionSheet"; }

    const std::string& title() const { return title_; }
    size_t addButton(std::string title);
    size_t numberOfButtons() const { return buttons_.size(); }
    // Gives an empty string for an index out of range, so the -1 of an absent role can be passed
    // straight in.
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    int cancelButtonIndex() const { return cancel_; }
    // Moves the role only: no button is reordered, but firstOtherButtonIndex() skips the new index
    // from then on.
    void setCancelButtonIndex(int i) { cancel_ = i; }
    int destructiveButtonIndex() const { return destructive_; }
    void setDestructiveButtonIndex(int i) { destructive_ = i; }
    // The lowest index that is neither cancel nor destructive, or -1 when there is none.
    int firstOtherButtonIndex() const;
    ActionSheetStyle actionSheetStyle = ActionSheetStyle::Automatic;
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }

    void showInView(const std::shared_ptr<View>& view);
    bool isVisible() const { return visible_; }
    // A plain pointer without ownership: null before the first showing or once the host has been
    // destroyed. Dismissal does not clear it.
    View* shownInView() const { return host_.lock().get(); }
    void pressButton(int index);
    // The animated flag has no effect; the definition leaves it unnamed.
    void dismissWithClickedButtonIndex(int index, bool animated);

    std::vector<std::string> texts() const override;

private:
    std::string title_;
    std::vector<std::string> buttons_;
    int cancel_ = -1, destructive_ = -1;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::weak_ptr<View> host_;
    bool visible_ = false;
};

}  // namespace ui
