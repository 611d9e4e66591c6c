/*
 * Two flags, animating and hide-when-stopped, decide when the inherited hidden state changes.
 */
#pragma once
// A spinner: animating or not, hidden when stopped if asked.
#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    // Starts hidden to agree with the defaults below: not animating, and hidden when stopped.
    ActivityIndicatorView() : View(Rect(0, 0, 20, 20)) { setHidden(true); }
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);
    const char* className() const override { return "ActivityIndicatorView"; }

    ActivityIndicatorStyle style() const { return style_; }
    // Changes the style alone. The frame stays as the constructor chose it, 37 points square for
    // WhiteLarge and 20 otherwise.
    void setStyle(ActivityIndicatorStyle s) { style_ = s; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    void describe(std::vector<std::string>& parts) const override;

private:
    ActivityIndicatorStyle style_ = ActivityIndicatorStyle::White;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace ui
