/*
 * Keeps the view tree and its geometry, and runs layout and drawing in passes on the main run
 * loop. A request sets a flag on the view and, if the view is in a window, schedules one pass that
 * walks the application's windows, layout first and drawing second. Parents own their subviews
 * through shared pointers, while superview_ is a plain back pointer that attach, detachChild and
 * the destructor keep true. A change of size goes through boundsSizeChanged, which asks for layout
 * and resizes the subviews by their masks.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// --- Layer ---

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    requireMainThread("Layer::addAnimation");
    if (!animation) return;
    if (auto old = animations_.find(key); old != animations_.end()) {
        auto previous = old->second;
        // The old animation leaves the map before it is stopped, so whatever the stop runs finds
        // the key free, and the new entry is stored only afterwards.
        animations_.erase(old);
        previous->stop(false);
    }
    animations_[key] = animation;
    animation->start(this, key);
}

void Layer::removeAnimation(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    auto a = it->second;
    animations_.erase(it);
    a->stop(false);
}

void Layer::removeAllAnimations() {
    // The loop walks a local map, so a stop that leads back to animations_ cannot disturb the
    // iteration.
    auto all = std::move(animations_);
    animations_.clear();
    for (auto& [k, a] : all) a->stop(false);
}

std::shared_ptr<LayerAnimation> Layer::animation(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : animations_) keys.push_back(k);
    return keys;
}

// --- View ---

namespace {
struct DisplayPassState {
    bool scheduled = false;
};

// Whether a view in a window may have a layout or a drawing pending since the last pass began: set by whatever
// can leave one (a view asking for either, a view moved into a window, a view or window shown); a pass with it
// clear would do nothing, and the driver's finding (a pass before every look at the screen) skips the walk.
std::atomic<bool> g_displayWork{true};

// One pass per loop turn, scheduled by the first change that needs it.
void scheduleDisplayPass() {
    View::displayPassNeeded();
    auto state = fnd::Shared<DisplayPassState>::instance();
    if (state->scheduled) return;
    state->scheduled = true;
    fnd::RunLoop::main().perform([state] {
        // Cleared before the pass runs, so a request made during the pass can queue another one.
        state->scheduled = false;
        View::runDisplayPass();
    });
}
}  // namespace

void View::displayPassNeeded() { g_displayWork.store(true, std::memory_order_relaxed); }

void View::runDisplayPass() {
    requireMainThread("View::runDisplayPass");
    // The flag is taken down before the walk, not after it. Work asked for by a layoutSubviews or
    // drawRect on the way raises it again and is kept for the next pass.
    if (!g_displayWork.exchange(false, std::memory_order_relaxed)) return;
    for (auto& w : Application::shared()->windows()) {
        w->layoutIfNeeded();
        w->displayIfNeeded();
    }
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Outside a window only the flag is kept; notifyMovedToWindow schedules the pass once the view
    // gets there.
    if (window()) scheduleDisplayPass();
}

void View::setNeedsDisplay() {
    ++displayRequests_;
    needsDisplay_ = true;
    if (window()) scheduleDisplayPass();
}

void View::displayIfNeeded() {
    // Returns before the flag is touched, so a hidden view and its whole subtree keep their
    // pending drawing until a pass finds them shown.
    if (hidden_) return;
    if (needsDisplay_) {
        // Cleared first, so a setNeedsDisplay made inside drawRect stays pending instead of being
        // wiped out.
        needsDisplay_ = false;
        drawRect(bounds());
    }
    // Walks a copy, because a drawRect below may add or remove subviews.
    auto children = subviews_;
    for (auto& s : children) s->displayIfNeeded();
}

View::View(Rect frame) {
    // Only the centre and the untransformed size are stored; frame() derives the rectangle from
    // them.
    center_ = {frame.midX(), frame.midY()};
    size_ = frame.size;
}

View::~View() {
    // Subviews, recognisers and animations may be held elsewhere and outlive this view, so their
    // plain pointers back to it are cut here.
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : gestures_) g->view_ = nullptr;
    for (auto& [k, a] : layer_.animations_) a->detach();
}

Rect View::frame() const {
    if (transform_.isIdentity())
        return Rect(center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width, size_.height);
    // The bounding box of the transformed bounds around the centre.
    double hw = size_.width / 2, hh = size_.height / 2;
    Point corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    // The extremes start beyond any real coordinate, so the first corner replaces them. A 100 by
    // 40 view centred at (50, 20) and turned by a quarter has corners at x = ±20 and y = ±50,
    // which gives the frame (30, -30, 40, 100).
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (auto& c : corners) {
        Point p = transform_.apply(c);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(center_.x + minX, center_.y + minY, maxX - minX, maxY - minY);
}

void View::setFrame(Rect frame) {
    requireMainThread("View::setFrame");
    // Called while the old geometry is still in place; the other animated setters keep the same
    // order.
    Animation::noteChange(*this);
    Size old = size_;
    center_ = {frame.midX(), frame.midY()};
    // The frame is in the parent's space, so a scale is divided out to get the stored size: at
    // scale 2, a frame 200 wide stores 100. The absolute value keeps the size positive under
    // mirroring. With a rotation, a skew or a zero scale the size stays as it was and only the
    // centre moves.
    if (transform_.isIdentity()) {
        size_ = frame.size;
    } else if (transform_.a != 0 && transform_.d != 0 && transform_.b == 0 && transform_.c == 0) {
        size_ = {frame.size.width / std::fabs(transform_.a), frame.size.height / std::fabs(transform_.d)};
    }
    if (!(old == size_)) boundsSizeChanged(old);
}

void View::setBounds(Rect bounds) {
    Animation::noteChange(*this);
    Size old = size_;
    size_ = bounds.size;
    if (!(old == size_)) boundsSizeChanged(old);
}

void View::setCenter(Point center) {
    Animation::noteChange(*this);
    center_ = center;
}

void View::boundsSizeChanged(Size oldSize) {
    setNeedsLayout();
    if (autoresizesSubviews_) resizeSubviews(oldSize);
}

namespace {
// One axis of the autoresizing rule: the change is shared among the flexible parts (left margin, size,
// right margin) in proportion to their current lengths, or equally when they are all zero.
void resizeAxis(double oldSuper, double newSuper, double& pos, double& len, bool flexLead, bool flexSize,
                bool flexTrail) {
    double delta = newSuper - oldSuper;
    if (delta == 0 || !(flexLead || flexSize || flexTrail)) return;
    // Say the parent grows from 100 to 140 and a child at 10 is 60 long, with both margins
    // flexible. Lead is 10, trail 30 and total 40, so the lead takes 40 * 10 / 40 = 10 and the
    // child moves to 20. The trailing share is never stored: it is what remains, here 140 - 20 -
    // 60 = 60.
    double lead = pos, trail = oldSuper - pos - len;
    double total = (flexLead ? lead : 0) + (flexSize ? len : 0) + (flexTrail ? trail : 0);
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
    double dLead = flexLead ? share(lead) : 0;
    double dSize = flexSize ? share(len) : 0;
    pos += dLead;
    len += dSize;
}
}  // namespace

void View::resizeSubviews(Size oldSize) {
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask_;
        if (m == AutoresizingNone) continue;
        Rect f = s->frame();
        resizeAxis(oldSize.width, size_.width, f.origin.x, f.size.width, m & FlexibleLeftMargin, m & FlexibleWidth,
                   m & FlexibleRightMargin);
        resizeAxis(oldSize.height, size_.height, f.origin.y, f.size.height, m & FlexibleTopMargin, m & FlexibleHeight,
                   m & FlexibleBottomMargin);
        // A changed size makes the child resize its own subviews in turn, so the change travels
        // down the tree.
        s->setFrame(f);
    }
}

void View::setHidden(bool hidden) {
    requireMainThread("View::setHidden");
    hidden_ = hidden;
    // What was asked of the views under it while hidden is drawn now.
    if (!hidden && window()) displayPassNeeded();
}

void View::setAlpha(double a) {
    requireMainThread("View::setAlpha");
    Animation::noteChange(*this);
    alpha_ = a;
}

void View::attach(ViewPtr view, size_t index) {
    requireMainThread("View::addSubview");
    if (!view || view.get() == this) return;
    if (view->superview_ == this) {
        // Moving within the same parent: only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the erase, so a later target slides down by one.
        // Moving A to index 2 in [A, B, C] inserts at 1 and gives [B, A, C], with A still just
        // before C.
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        return;
    }
    // The old window must be read before the view is detached, as it is found by walking up the
    // superviews. Comparing it with the new one later limits the window callbacks to real changes
    // of window. The by-value pointer keeps the view alive between its two parents.
    Window* oldWindow = view->window();
    if (view->superview_) view->superview_->detachChild(view.get());
    view->willMoveToSuperview(this);
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    // Moved within its window, from under a hidden view perhaps: what it still asks is done at the next pass.
    if (view->window()) displayPassNeeded();
}

// For a view already in this parent, this moves it to the end of the order, in front of its
// siblings.
void View::addSubview(ViewPtr view) { attach(std::move(view), subviews_.size()); }

void View::insertSubview(ViewPtr view, size_t index) { attach(std::move(view), index); }

void View::insertSubviewBelow(ViewPtr view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // When the sibling is not a subview here, the view goes to the end.
    attach(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(ViewPtr view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    attach(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    // Holds the view across the erase, which invalidates the iterator.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

void View::detachChild(const View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == child; });
    if (it == subviews_.end()) return;
    // Keeps the child alive past the erase, so its back pointer can still be cleared.
    auto keep = *it;
    subviews_.erase(it);
    keep->superview_ = nullptr;
}

void View::removeFromSuperview() {
    requireMainThread("View::removeFromSuperview");
    if (!superview_) return;
    auto keep = sharedSelf<View>();  // the parent may hold the last reference
    Window* oldWindow = window();
    // A first responder inside this subtree resigns while it is still attached to its window.
    if (oldWindow) endEditing(true);
    willMoveToSuperview(nullptr);
    superview_->detachChild(this);
    didMoveToSuperview();
    // Without a former window nothing changes for the subtree, so only the superview hooks run.
    if (oldWindow) notifyMovedToWindow();
}

void View::notifyMovedToWindow() {
    // Requests made while the view was outside a window set flags but scheduled nothing; this
    // catches up with them.
    if (window() && (needsDisplay_ || needsLayout_)) scheduleDisplayPass();
    // A repeating block animation ends when its view leaves the window.
    if (!window()) layer_.removeAnimation(kRepeatingBlockKind);
    didMoveToWindow();
    // The parent's hook has already run and may have changed the subviews. The copy is taken after
    // it and protects the walk from the children's hooks.
    auto children = subviews_;
    for (auto& s : children) s->notifyMovedToWindow();
}

ViewPtr View::viewWithTag(int tag) {
    // Tags start at 0, so a search for 0 stops at this view unless it has been given another tag.
    if (tag_ == tag) return sharedSelf<View>();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

bool View::isDescendantOf(const View* ancestor) const {
    // The walk starts at the view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // Only the root of the chain is tested, so a tree whose root is not a Window yields null.
    return const_cast<Window*>(dynamic_cast<const Window*>(v));
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared first, so a layout asked for from within layoutSubviews survives to the next
        // pass. Hidden views are laid out too, unlike in the display walk.
        needsLayout_ = false;
        layoutSubviews();
    }
    auto children = subviews_;
    for (auto& s : children) s->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(size_);
    Rect f = frame();
    setFrame(Rect(f.origin, s));
}

bool View::endEditing(bool force) {
    auto first = Responder::currentFirstResponder();
    auto* view = dynamic_cast<View*>(first.get());
    // Nothing to end here counts as success.
    if (!view || !view->isDescendantOf(this)) return true;
    // A forced end ignores the view's refusal and reports true either way.
    if (force) {
        view->resignFirstResponder();
        return true;
    }
    return view->resignFirstResponder();
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recogniser points back to one view, so it leaves its former view before it joins this one.
    if (recognizer->view_ && recognizer->view_ != this) recognizer->view_->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    gestures_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& g) { return g.get() == recognizer; });
    if (it == gestures_.end()) return;
    (*it)->view_ = nullptr;
    gestures_.erase(it);
}

void View::touchesBegan() {}

void View::touchesEnded() {
    // A fired recogniser may change gestures_, so the loop runs over a copy.
    auto gestures = gestures_;
    for (auto& g : gestures)
        if (g->kind() == GestureRecognizer::Kind::Tap && g->isEnabled() && g->numberOfTapsRequired() == 1) g->fire();
}

Point View::convertToWindow(Point p) const {
    Point r = p;
    // Each step adds the view's origin and subtracts the parent's scroll offset; the root's own
    // origin is not added. Take the point (5, 5) in a view at (10, 20), inside a parent at (0, 44)
    // scrolled by (0, 100), under an unscrolled root. It becomes (15, -75) and then (15, -31).
    for (const View* v = this; v->superview_; v = v->superview_) {
        Rect f = v->frame();
        Point offset = v->superview_->contentOffsetForChildren();
        r.x += f.origin.x - offset.x;
        r.y += f.origin.y - offset.y;
    }
    return r;
}

Rect View::frameInWindow() const {
    Point o = convertToWindow({0, 0});
    return Rect(o, size_);
}

Point View::convertFromWindow(Point p) const {
    // The conversion is a pure shift, so subtracting the converted origin inverts it.
    Point o = convertToWindow({0, 0});
    return {p.x - o.x, p.y - o.y};
}

bool View::showsText(const std::string& text) const {
    for (const auto& t : texts())
        if (t == text) return true;
    return false;
}

void View::describe(std::vector<std::string>& parts) const {
    // A zero tag and an empty label count as unset and are left out.
    if (tag_) parts.push_back("tag=" + std::to_string(tag_));
    if (!accessibilityLabel_.empty()) parts.push_back("label=\"" + accessibilityLabel_ + "\"");
}

Responder* View::nextResponder() const {
    // The controller comes between its root view and that view's superview;
    // ViewController::nextResponder carries the chain on to the superview.
    if (auto c = controller_.lock()) return c.get();
    return superview_;
}

}  // namespace ui
