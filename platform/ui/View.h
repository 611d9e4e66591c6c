#pragma once
// A rectangle in the view tree: geometry (frame, bounds, centre, transform), look kept as properties
// (alpha, hidden, background colour, layer corner radius and border), ordered subviews it owns, a weak
// link to its superview, autoresizing of the subviews when its size changes, layout and display passes,
// and gesture recognisers.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class Window;
class ViewController;
class GestureRecognizer;
class LayerAnimation;
class View;

using ViewPtr = std::shared_ptr<View>;

enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

// The layer's styling and the animations running on it.
class Layer {
public:
    double cornerRadius = 0;
    double borderWidth = 0;
    std::optional<Color> borderColor;
    bool masksToBounds = false;
    std::optional<Color> shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    Size shadowOffset;

    // Adds (or replaces) an animation under the key; it runs on the clock (Animation.h).
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

private:
    friend class LayerAnimation;
    friend class View;
    std::map<std::string, std::shared_ptr<LayerAnimation>> animations_;
};

class View : public Responder {
public:
    View() = default;
    explicit View(Rect frame);
    ~View() override;

    // The kit's class name, shown by the renderer when the class has no registered name.
    virtual const char* className() const { return "View"; }

    // --- geometry ---
    Rect frame() const;
    virtual void setFrame(Rect frame);
    Rect bounds() const { return Rect({0, 0}, size_); }
    void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    const Transform& transform() const { return transform_; }
    void setTransform(const Transform& t) { transform_ = t; }

    // --- look ---
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c) { background_ = std::move(c); }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool c) { clips_ = c; }
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool e) { interaction_ = e; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }

    // --- hierarchy ---
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    void addSubview(ViewPtr view);
    void insertSubview(ViewPtr view, size_t index);
    void insertSubviewBelow(ViewPtr view, const View* sibling);
    void insertSubviewAbove(ViewPtr view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    // This view or the first descendant (depth first, in subview order) with the tag.
    ViewPtr viewWithTag(int tag);
    bool isDescendantOf(const View* ancestor) const;
    virtual Window* window() const;

    // --- autoresizing and layout ---
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    // Layout and display run in a pass at the end of the current loop turn (as on the device) for views
    // in a visible window; the driver runs the pass before it looks or acts.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews on this view and its subtree where a layout is pending.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    void setNeedsDisplay();
    int displayRequests() const { return displayRequests_; }
    bool needsDisplay() const { return needsDisplay_; }
    // Runs drawRect on this view and its shown subviews where a display is pending.
    void displayIfNeeded();
    // The drawing hook: called once a view is first displayed and after each setNeedsDisplay. Nothing is
    // drawn; subclasses use it as they would on the device.
    virtual void drawRect(Rect /*rect*/) {}
    // The layout and display pass over every visible window, now; nothing to do when no view in a window asked
    // for either since the last pass.
    static void runDisplayPass();
    // A window was shown: the next pass walks it.
    static void displayPassNeeded();
    virtual Size sizeThatFits(Size size) const { return size_.width || size_.height ? size_ : size; }
    void sizeToFit();

    // Resigns the first responder if it is this view or inside it. Returns whether none is left inside.
    bool endEditing(bool force);

    // --- gestures ---
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // --- touches (the driver's taps); controls override them ---
    // A plain touch's end is one tap: it fires the view's one-tap recognisers.
    virtual void touchesBegan();
    virtual void touchesEnded();
    virtual void touchesCancelled() {}
    // Located touches (the driver's strokes), at points in the view's own coordinates: a located begin and
    // end are the plain ones unless a view needs the place, and a move does nothing.
    virtual void touchesBeganAt(Point) { touchesBegan(); }
    virtual void touchesMovedTo(Point) {}
    virtual void touchesEndedAt(Point) { touchesEnded(); }

    // --- coordinates ---
    Point convertToWindow(Point p) const;
    Rect frameInWindow() const;
    Point convertFromWindow(Point p) const;
    // How far the content is scrolled (scroll views); subviews appear shifted by it.
    virtual Point contentOffsetForChildren() const { return {}; }

    // --- what the user reads: texts shown by the view itself, and state words for the renderer ---
    virtual std::vector<std::string> texts() const { return {}; }
    // Whether one of texts() is the text; the views that show one text compare it in place.
    virtual bool showsText(const std::string& text) const;
    virtual void describe(std::vector<std::string>& parts) const;
    // Whether the renderer and the driver go into the subviews (controls show their own parts).
    virtual bool showsSubviews() const { return true; }

    // Called by LayoutRegistry::load on each view of a freshly built layout tree once its outlets are set;
    // views that finish their own set-up there override it.
    virtual void awakeFromNib() {}

    // The controller whose root view this is (set by the controller).
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(std::weak_ptr<ViewController> c) { controller_ = std::move(c); }

    Responder* nextResponder() const override;

protected:
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void boundsSizeChanged(Size oldSize);

private:
    void attach(ViewPtr view, size_t index);
    void detachChild(const View* child);
    void notifyMovedToWindow();
    void resizeSubviews(Size oldSize);

    Point center_;
    Size size_;
    Transform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    int tag_ = 0;
    std::optional<Color> background_;
    bool clips_ = false;
    bool interaction_ = true;
    bool opaque_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_;
    std::string accessibilityLabel_;
    std::vector<ViewPtr> subviews_;
    View* superview_ = nullptr;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    int displayRequests_ = 0;
    bool needsDisplay_ = true;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::weak_ptr<ViewController> controller_;
};

// Makes a view of type T (through fnd::make) with the frame.
template <class T = View, class... Args>
std::shared_ptr<T> makeView(Rect frame, Args&&... args) {
    auto v = fnd::make<T>(std::forward<Args>(args)...);
    v->setFrame(frame);
    return v;
}

}  // namespace ui
