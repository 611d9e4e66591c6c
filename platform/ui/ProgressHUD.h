#pragma once
// The progress and message overlay over a host view: indeterminate (spinner), determinate, text-only or a
// custom view, with a label and a multi-line detail label. It shows and hides with or without animation,
// hides after a delay, lets touches through when asked, and reports "was hidden" to its delegate.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ProgressHUD;

class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    virtual void hudWasHidden(ProgressHUD&) {}
};

enum class ProgressHUDMode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };

class ProgressHUD : public View {
public:
    // Sized to the host's bounds; not added to it.
    explicit ProgressHUD(const View& host);
    explicit ProgressHUD(Rect frame) : View(frame) { setHidden(true); setBackgroundColor(Color::clear()); }
    const char* className() const override { return "ProgressHUD"; }

    // A new overlay added to the view and shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides the topmost overlay of the view (removed when hidden); false when it has none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<View>& view);

    ProgressHUDMode mode = ProgressHUDMode::Indeterminate;
    std::string labelText;
    std::string detailsLabelText;
    std::shared_ptr<View> customView;
    float progress = 0;
    bool dimBackground = false;
    bool removeFromSuperViewOnHide = false;
    double animationDuration = 0.3;
    std::function<void()> completionBlock;
    std::shared_ptr<ProgressHUDDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ProgressHUDDelegate> d) { delegate_ = std::move(d); }

    void show(bool animated);
    // Animated: fades out over the animation duration, then reports.
    void hide(bool animated);
    // Hides after the delay unless shown again or hidden first.
    void hide(bool animated, double delay);
    bool isShowing() const { return showing_; }

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;
    bool showsSubviews() const override { return mode == ProgressHUDMode::CustomView; }

private:
    void done();
    std::weak_ptr<ProgressHUDDelegate> delegate_;
    bool showing_ = false;
    int generation_ = 0;
};

}  // namespace ui
