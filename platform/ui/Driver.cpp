/*
 * Plays the part of a user: finds views on the screen, checks that a finger could reach them,
 * delivers the touch or text, and runs pending work so that the outcome can be read at once. Taps
 * by view pass through deliverTap, which checks for dialogs and visibility, scrolls, and then
 * looks for the nearest view that reacts. A failure goes through fail, which stores the reason
 * with the screen's text. Pending work is run by the current World if there is one, otherwise by
 * the main run loop.
 */
#include "platform/ui/Driver.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/World.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshTableView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Looks at this view alone; callers that need the ancestors too, such as isVisible, walk them.
bool shown(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Parents come before their subviews, and a hidden view cuts off its whole subtree.
void collect(const ViewPtr& v, std::vector<ViewPtr>& out) {
    if (!shown(*v)) return;
    out.push_back(v);
    // Such a view is listed itself, but its subviews are not.
    if (!v->showsSubviews()) return;
    for (auto& s : v->subviews()) collect(s, out);
}

// Whether a view that collect() would give shows the text, looked for in place.
bool anyShows(const View& v, const std::string& text) {
    // These tests mirror collect, in the same order. Change both together, or shows and find would
    // disagree about what is on the screen.
    if (!shown(v)) return false;
    if (v.showsText(text)) return true;
    if (!v.showsSubviews()) return false;
    for (const auto& s : v.subviews())
        if (anyShows(*s, text)) return true;
    return false;
}

// The deepest view that takes a touch at the point (window coordinates), topmost first. Clipping applies
// only to views that clip, so layouts that leave containers unsized stay usable.
ViewPtr hitTest(const ViewPtr& v, Point p) {
    // A view that takes no touches shuts off its subviews too, so the touch falls through to
    // whatever lies behind it.
    if (!shown(*v) || !v->isUserInteractionEnabled()) return nullptr;
    bool inside = v->frameInWindow().contains(p);
    if (v->clipsToBounds() && !inside) return nullptr;
    if (v->showsSubviews()) {
        auto& subs = v->subviews();
        // Later subviews lie on top, so they are asked first.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            if (auto r = hitTest(*it, p)) return r;
    }
    // Reached when no subview took the touch; the view itself takes it only if the point is in its
    // own frame.
    return inside ? v : nullptr;
}

std::vector<std::string> textsIn(const ViewPtr& v) {
    std::vector<std::string> out;
    std::vector<ViewPtr> views;
    collect(v, views);
    for (auto& x : views)
        for (auto& t : x->texts()) out.push_back(t);
    return out;
}

template <class T>
std::shared_ptr<T> ancestorOf(View* v) {
    // The climb starts at the superview, so v itself is never the answer; a null v gives null.
    for (View* p = v ? v->superview() : nullptr; p; p = p->superview())
        if (auto* t = dynamic_cast<T*>(p)) return std::static_pointer_cast<T>(t->shared_from_this());
    return nullptr;
}
}  // namespace

// --- running the world ---

void Driver::settle() {
    requireMainThread("Driver::settle");
    if (auto* world = fnd::World::current()) {
        world->runUntilIdle();
        return;
    }
    // Runs until runOnce returns false. The cap ends the loop if the work keeps scheduling more
    // work that is due at once.
    for (int i = 0; i < 100000; ++i)
        if (!fnd::RunLoop::main().runOnce(fnd::Clock::now())) break;
}

void Driver::advance(double seconds) {
    requireMainThread("Driver::advance");
    if (auto* world = fnd::World::current()) {
        world->advance(fnd::fromSeconds(seconds));
        // Work that came due while the clock moved may have queued more, so that is run too before
        // returning.
        world->runUntilIdle();
        return;
    }
    fnd::RunLoop::main().runUntil(fnd::Clock::now() + fnd::fromSeconds(seconds));
    settle();
}

bool Driver::waitUntil(const std::function<bool()>& holds, double seconds) {
    requireMainThread("Driver::waitUntil");
    // Pending work alone may be enough, in which case no time is spent waiting.
    settle();
    if (holds()) return true;
    if (auto* world = fnd::World::current()) {
        const bool held = world->runUntil(holds, fnd::fromSeconds(seconds));
        world->runUntilIdle();
        // A condition that held during the wait counts even if the settling work has undone it
        // since; the second test catches one that the settling made true.
        return held || holds();
    }
    // In the application the loop runs in short slices, the condition asked after each: soon enough after
    // it holds, and a state shown for a moment (an overlay shown for a second) is not missed, while a long
    // wait on an idle screen costs little.
    constexpr fnd::Duration kSlice = std::chrono::milliseconds(10);
    const fnd::TimePoint deadline = fnd::Clock::now() + fnd::fromSeconds(seconds);
    while (fnd::Clock::now() < deadline) {
        // The deadline cuts the last slice short: a wait of 25 ms takes slices of 10, 10 and 5 ms
        // when the loop keeps to time.
        fnd::RunLoop::main().runUntil(std::min(deadline, fnd::Clock::now() + kSlice));
        settle();
        if (holds()) return true;
    }
    return false;
}

// --- finding ---

namespace {
// The views shown in place of the keyboard for the field being edited.
std::vector<ViewPtr> inputViews() {
    std::vector<ViewPtr> out;
    // The list is empty unless a TextField is the first responder; an editing TextView adds
    // nothing here.
    if (auto field = std::dynamic_pointer_cast<TextField>(Responder::currentFirstResponder())) {
        if (field->inputAccessoryView()) out.push_back(field->inputAccessoryView());
        if (field->inputView()) out.push_back(field->inputView());
    }
    return out;
}

// isVisible makes an exception for these views, which may be on show without belonging to a
// visible window, and hitAt runs no hit test on them.
bool inInputView(const View* v) {
    for (auto& input : inputViews())
        if (v->isDescendantOf(input.get())) return true;
    return false;
}
}  // namespace

std::vector<ViewPtr> Driver::visibleViews() const {
    // Runs before the walk, so that views changed by the pass are gathered as changed.
    View::runDisplayPass();
    std::vector<ViewPtr> out;
    for (auto& input : inputViews()) collect(input, out);
    auto windows = Application::shared()->windows();
    // Input views come first, then windows from the topmost down. The finders that return one view
    // take the first match, so this order decides between equal texts.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) collect(*it, out);
    return out;
}

std::vector<ViewPtr> Driver::findAll(const std::string& text) const {
    std::vector<ViewPtr> out;
    for (auto& v : visibleViews()) {
        auto texts = v->texts();
        // The whole text must match; a view that shows a longer text containing it is not found.
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) out.push_back(v);
    }
    return out;
}

ViewPtr Driver::find(const std::string& text) const {
    auto all = findAll(text);
    // Parents come before subviews in the list, so a container that reports the text itself wins
    // over a label inside it.
    return all.empty() ? nullptr : all.front();
}

ViewPtr Driver::findByTag(int tag) const {
    for (auto& v : visibleViews())
        if (v->tag() == tag) return v;
    return nullptr;
}

ViewPtr Driver::findByLabel(const std::string& label) const {
    for (auto& v : visibleViews())
        if (v->accessibilityLabel() == label) return v;
    return nullptr;
}

std::vector<ViewPtr> Driver::findByClass(const std::string& className) const {
    std::vector<ViewPtr> out;
    for (auto& v : visibleViews()) {
        // The registered name and the view's own className both count, and either is enough.
        auto registered = fnd::Registry::nameOf(*v);
        if ((registered && *registered == className) || className == v->className()) out.push_back(v);
    }
    return out;
}

ViewPtr Driver::findField(const std::string& name) const {
    for (auto& v : visibleViews()) {
        if (auto f = std::dynamic_pointer_cast<TextField>(v)) {
            // The current text counts as a name too, so a name that found the field may no longer
            // do so once typing has changed it.
            if (f->placeholder() == name || f->accessibilityLabel() == name || f->text() == name) return f;
        } else if (auto t = std::dynamic_pointer_cast<TextView>(v)) {
            if (t->accessibilityLabel() == name || t->text() == name) return t;
        }
    }
    return nullptr;
}

// --- acting ---

bool Driver::fail(const std::string& reason) {
    // Replaces any earlier reason and takes the screen as it is now. The false result lets callers
    // write return fail(...).
    error_ = reason + "\n--- screen ---\n" + screenText();
    return false;
}

bool Driver::isVisible(const ViewPtr& view) const {
    if (!view) return false;
    Window* w = view->window();
    // A view must be in a visible window or inside an input view.
    if ((!w || !w->isVisible()) && !inInputView(view.get())) return false;
    // One hidden or transparent ancestor is enough to hide the view. Position is not looked at, so
    // a view scrolled out of sight still counts as visible.
    for (View* v = view.get(); v; v = v->superview())
        if (!shown(*v)) return false;
    return true;
}

bool Driver::isEnabled(const ViewPtr& view) const {
    auto c = std::dynamic_pointer_cast<Control>(view);
    // Views that are not controls count as enabled, and so does null.
    return !c || c->isEnabled();
}

namespace {
// What takes a touch at the point (window coordinates), topmost window first.
ViewPtr hitAtPoint(Point p) {
    auto windows = Application::shared()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto hit = hitTest(*it, p)) return hit;
    return nullptr;
}

// What takes a touch at the centre of the view (after scrolling it into its scroll views); nothing for an
// empty frame or a view in an input view.
ViewPtr hitAt(const ViewPtr& view) {
    Rect f = view->frameInWindow();
    // Callers take a null result as no obstruction found and carry on with the view they were
    // given.
    if (f.isEmpty() || inInputView(view.get())) return nullptr;
    return hitAtPoint({f.midX(), f.midY()});
}
}  // namespace

bool Driver::modalCovers() {
    auto app = Application::shared();
    // fail returns false, so !fail(...) stores the reason and makes this method return true.
    // Alerts are reported ahead of action sheets, and the last one in the list is named.
    if (!app->visibleAlerts().empty()) return !fail("an alert covers the screen: " + app->visibleAlerts().back()->title());
    if (!app->visibleActionSheets().empty())
        return !fail("an action sheet covers the screen: " + app->visibleActionSheets().back()->title());
    return false;
}

bool Driver::deliverTap(const ViewPtr& view) {
    if (!view) return fail("no view to tap");
    View::runDisplayPass();
    // Checked before any scrolling, so nothing moves behind a dialog.
    if (modalCovers()) return false;
    if (!isVisible(view)) return fail("not visible: " + Renderer::line(*view, {}));
    // Must come before tapAfterChecks, whose hit test uses the view's position in the window.
    scrollIntoView(view);
    return tapAfterChecks(view);
}

void Driver::scrollIntoView(const ViewPtr& view) {
    // Scroll the enclosing scroll views so that the view is inside them, as a user would first.
    for (View* p = view->superview(); p; p = p->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(p);
        if (!scroll || scroll->bounds().isEmpty()) continue;
        Point o = view->convertToWindow({0, 0});
        Point s = scroll->convertToWindow({0, 0});
        Point off = scroll->contentOffset();
        // Turns the view's window position into the scroll view's content coordinates. With the
        // view at y 700, the scroll view at 100 and an offset of 50, the content y is 700 - 100 +
        // 50 = 650; a scroll view 400 high shows 50 to 450, so it has to scroll.
        Rect inContent(o.x - s.x + off.x, o.y - s.y + off.y, view->bounds().size.width, view->bounds().size.height);
        Rect visible(off.x, off.y, scroll->bounds().size.width, scroll->bounds().size.height);
        // The centre decides, because that is where the tap lands. The loop goes from the inner
        // scroll view outwards, so an outer one is measured after the inner one has moved.
        if (!(visible.contains({inContent.midX(), inContent.midY()}))) scroll->scrollRectToVisible(inContent, false);
    }
}

bool Driver::tapAfterChecks(const ViewPtr& view) {
    ViewPtr target = view;
    if (auto hit = hitAt(view)) {
        // The view itself, something inside it, or an ancestor may take the touch. An ancestor is
        // the usual answer for a view that takes no touches, such as a label on a button. Anything
        // else lies over the view.
        if (hit != view && !hit->isDescendantOf(view.get()) && !view->isDescendantOf(hit.get()))
            return fail("covered by " + Renderer::line(*hit, {}) + " at " + describe(view->frameInWindow()));
        // Starting from the view that was hit lets a control at the centre of a container take the
        // tap.
        target = hit;
    }
    // Climbs until something reacts. At each level a control is tried first, then an editable text
    // view, a one-tap recogniser and a table cell, so a button in a cell gets the tap and the row
    // is not selected.
    for (View* r = target.get(); r; r = r->superview()) {
        if (auto* c = dynamic_cast<Control*>(r)) {
            if (!c->isEnabled()) return fail("disabled: " + Renderer::line(*c, {}));
            // The actions may remove the control from its parent; keep holds it until touchesEnded
            // has returned.
            auto keep = c->shared_from_this();
            c->touchesBegan();
            c->touchesEnded();
            settle();
            return true;
        }
        if (auto* t = dynamic_cast<TextView*>(r); t && t->isEditable()) {
            auto keep = t->shared_from_this();
            t->touchesEnded();
            settle();
            return true;
        }
        bool tapGesture = false;
        const Rect where = view->frameInWindow();
        for (auto& g : r->gestureRecognizers()) {
            // Recognisers that need two taps are passed over here; doubleTap serves them.
            if (g->kind() != GestureRecognizer::Kind::Tap || !g->isEnabled() || g->numberOfTapsRequired() != 1) continue;
            tapGesture = true;
            // Set before the touches are delivered, so that a handler asking for the location gets
            // the centre of the tapped view.
            g->setLocationInWindow({where.midX(), where.midY()});
        }
        // The touch is delivered once, however many recognisers on this view match.
        if (tapGesture) {
            auto keep = r->shared_from_this();
            r->touchesBegan();
            r->touchesEnded();
            settle();
            return true;
        }
        if (auto* cell = dynamic_cast<TableViewCell*>(r)) {
            auto table = ancestorOf<TableView>(cell);
            // A row is selected through its table, which needs the cell's index path. Without a
            // table or a path the tap fails here and climbs no further.
            auto path = table ? table->indexPathForCell(cell) : std::nullopt;
            if (!path) return fail("a cell outside its table");
            table->userSelectRow(*path);
            settle();
            return true;
        }
    }
    return fail("nothing reacts to a tap on " + Renderer::line(*view, {}));
}

bool Driver::tap(const ViewPtr& view) {
    requireMainThread("Driver::tap");
    return deliverTap(view);
}

bool Driver::tapEmptySpace() {
    requireMainThread("Driver::tapEmptySpace");
    View::runDisplayPass();
    if (modalCovers()) return false;
    auto screen = topScreen();
    if (!screen || !screen->isViewLoaded()) return fail("no screen to tap");
    const ViewPtr view = screen->view();
    if (!isVisible(view)) return fail("the screen's view is not visible");
    // Stricter than tapAfterChecks: a hit on an ancestor of the view counts as covered too.
    if (auto hit = hitAt(view); hit && hit != view && !hit->isDescendantOf(view.get()))
        return fail("covered by " + Renderer::line(*hit, {}));
    // The touch goes straight to the screen's view even if a subview lies at its centre, and the
    // controller hears the beginning as well.
    view->touchesBegan();
    screen->touchesBegan();
    view->touchesEnded();
    settle();
    return true;
}

std::shared_ptr<Control> Driver::fieldSideControl(const std::string& text) const {
    for (auto& field : findAllOf<TextField>()) {
        const std::pair<ViewPtr, ViewMode> sides[] = {{field->leftView(), field->leftViewMode()},
                                                      {field->rightView(), field->rightViewMode()}};
        for (const auto& [side, mode] : sides) {
            // WhileEditing counts for a field being edited and UnlessEditing for one that is not;
            // any other mode except Always leaves the control out.
            const bool shownNow = mode == ViewMode::Always || (mode == ViewMode::WhileEditing && field->isEditing()) ||
                                  (mode == ViewMode::UnlessEditing && !field->isEditing());
            auto control = std::dynamic_pointer_cast<Control>(side);
            if (!control || !shownNow || control->isHidden()) continue;
            auto texts = control->texts();
            if (control->accessibilityLabel() == text || std::find(texts.begin(), texts.end(), text) != texts.end())
                return control;
        }
    }
    return nullptr;
}

bool Driver::tap(const std::string& text) {
    requireMainThread("Driver::tap");
    // A shown text goes before an accessibility label, and a control at the side of a field is the
    // last resort.
    auto view = find(text);
    if (!view) view = findByLabel(text);  // a picture button is named by its accessibility label
    if (!view) {
        // A button inside a field (its left or right view), such as a field's own read-the-card button.
        if (auto side = fieldSideControl(text)) {
            if (modalCovers()) return false;
            if (!side->isEnabled()) return fail("disabled: " + Renderer::line(*side, {}));
            // Touched directly, without the scrolling and hit test of deliverTap; dialogs and the
            // enabled state have been checked above.
            side->touchesBegan();
            side->touchesEnded();
            settle();
            return true;
        }
    }
    if (!view) return fail("no visible view shows \"" + text + "\"");
    if (modalCovers()) return false;
    // Views that show several choices: the choice with the text.
    if (auto bar = std::dynamic_pointer_cast<TabBar>(view)) {
        for (size_t i = 0; i < bar->items().size(); ++i)
            if (bar->items()[i].title == text) {
                bar->tapItem(i);
                settle();
                return true;
            }
    }
    if (auto seg = std::dynamic_pointer_cast<SegmentedControl>(view)) {
        for (size_t i = 0; i < seg->numberOfSegments(); ++i)
            if (seg->titleForSegment(i) == text) {
                // A refused tap is reported and does not move on to another segment with the same
                // title.
                if (!seg->tapSegment(i)) return fail("segment disabled: " + text);
                settle();
                return true;
            }
    }
    // The plus text steps up; whatever else the stepper was found by steps down.
    if (auto stepper = std::dynamic_pointer_cast<Stepper>(view)) return tapStepper(stepper, text == Stepper::kPlusText);
    return deliverTap(view);
}

bool Driver::doubleTap(const ViewPtr& view, std::optional<Point> at) {
    requireMainThread("Driver::doubleTap");
    if (!view) return fail("no view to double-tap");
    View::runDisplayPass();
    if (modalCovers()) return false;
    if (!isVisible(view)) return fail("not visible: " + Renderer::line(*view, {}));
    scrollIntoView(view);
    const Rect f = view->frameInWindow();
    // The given point is in the view's own coordinates, while the checks below use window
    // coordinates. Without a point the centre is used.
    const Point p = at ? view->convertToWindow(*at) : Point{f.midX(), f.midY()};
    if (!f.contains(p)) return fail("the point " + describe(Rect(p, {0, 0})) + " is outside " + Renderer::line(*view, {}));
    ViewPtr target = view;
    if (auto hit = hitAtPoint(p)) {
        if (hit != view && !hit->isDescendantOf(view.get()) && !view->isDescendantOf(hit.get()))
            return fail("covered by " + Renderer::line(*hit, {}) + " at " + describe(f));
        target = hit;
    }
    // The nearest two-tap recogniser under the finger takes the gesture; one-tap recognisers see none of it.
    for (View* r = target.get(); r; r = r->superview()) {
        // Iterates over a copy, so a handler that removes recognisers from the view does not
        // disturb this list.
        const auto gestures = r->gestureRecognizers();
        for (const auto& g : gestures) {
            if (g->kind() != GestureRecognizer::Kind::Tap || !g->isEnabled() || g->numberOfTapsRequired() != 2) continue;
            auto keep = r->shared_from_this();
            g->setLocationInWindow(p);
            g->fire();
            settle();
            return true;
        }
    }
    return fail("nothing reacts to a double tap on " + Renderer::line(*view, {}));
}

bool Driver::doubleTap(const std::string& text) {
    requireMainThread("Driver::doubleTap");
    auto view = find(text);
    if (!view) view = findByLabel(text);
    if (!view) return fail("no visible view shows \"" + text + "\"");
    return doubleTap(view);
}

bool Driver::tapStepper(const std::shared_ptr<Stepper>& stepper, bool up) {
    requireMainThread("Driver::tapStepper");
    if (!stepper || !isVisible(stepper)) return fail("no visible stepper");
    if (modalCovers()) return false;
    // tapStep tells whether the step was taken; a refusal is reported with its direction.
    if (!stepper->tapStep(up)) return fail(std::string("stepper cannot step ") + (up ? "up" : "down"));
    settle();
    return true;
}

std::shared_ptr<Stepper> Driver::stepperNear(const std::string& text) const {
    const auto steppers = findAllOf<Stepper>();
    // An empty text takes the first stepper found, wherever it stands.
    if (text.empty()) return steppers.empty() ? nullptr : steppers.front();
    const ViewPtr shown = find(text);
    // Widens the search one ancestor at a time, starting from the view that shows the text. The
    // first ancestor that contains a stepper decides, so a stepper in the same row beats one in
    // another row, even if that one comes earlier on the screen.
    for (const View* around = shown ? shown.get() : nullptr; around; around = around->superview()) {
        for (const auto& stepper : steppers) {
            // Climbs from the stepper to see whether around is the stepper itself or one of its
            // ancestors.
            for (const View* up = stepper.get(); up; up = up->superview()) {
                if (up == around) return stepper;
            }
        }
    }
    return nullptr;
}

bool Driver::touchDown(const ViewPtr& view) {
    requireMainThread("Driver::touchDown");
    if (!view) return fail("no view to touch");
    View::runDisplayPass();
    if (modalCovers()) return false;
    if (!isVisible(view)) return fail("not visible: " + Renderer::line(*view, {}));
    for (View* r = view.get(); r; r = r->superview())
        if (auto* c = dynamic_cast<Control*>(r)) {
            if (!c->isEnabled()) return fail("disabled: " + Renderer::line(*c, {}));
            auto keep = c->shared_from_this();
            c->touchesBegan();
            settle();
            // Ends the touch as cancelled, so actions for touch-up-inside do not run. The settle
            // before it lets the work started by touch-down finish while the control is still
            // pressed.
            c->touchesCancelled();
            settle();
            return true;
        }
    return fail("no control under " + Renderer::line(*view, {}));
}

bool Driver::touchDown(const std::string& text) {
    auto view = find(text);
    if (!view) return fail("no visible view shows \"" + text + "\"");
    return touchDown(view);
}

bool Driver::stroke(const ViewPtr& view, const std::vector<Point>& points) {
    requireMainThread("Driver::stroke");
    if (!view) return fail("no view to draw on");
    if (points.empty()) return fail("a stroke needs at least one point");
    View::runDisplayPass();
    if (modalCovers()) return false;
    if (!isVisible(view)) return fail("not visible: " + Renderer::line(*view, {}));
    if (!view->isUserInteractionEnabled()) return fail("takes no touches: " + Renderer::line(*view, {}));
    // The finger lands on whatever is on top at the first point.
    const Point start = view->convertToWindow(points.front());
    auto windows = Application::shared()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto hit = hitTest(*it, start)) {
            // An ancestor taking the touch counts as covered here, unlike in a tap, because the
            // stroke must land on the view or on something inside it.
            if (hit != view && !hit->isDescendantOf(view.get()))
                return fail("covered by " + Renderer::line(*hit, {}) + " at the stroke's start");
            // The topmost window that takes the touch decides; the windows below it are not asked.
            break;
        }
    }
    auto keep = view;
    // The points are in the view's own coordinates. Points A, B, C become began A, moved B, moved
    // C, ended C, and DrawingView does not store the repeated C. A single point skips the moves
    // and is a dot.
    view->touchesBeganAt(points.front());
    for (size_t i = 1; i < points.size(); ++i) view->touchesMovedTo(points[i]);
    view->touchesEndedAt(points.back());
    settle();
    return true;
}

bool Driver::type(const std::string& fieldName, const std::string& text) {
    auto field = findField(fieldName);
    if (!field) return fail("no visible field named \"" + fieldName + "\"");
    return type(field, text);
}

namespace {
// Splits UTF-8 text into code points, so that type can enter them one by one. A character built
// from several code points is entered in several steps.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length: 0xE5 >> 4 is 14, so three bytes. A
        // byte that cannot start a sequence is taken alone, which keeps the loop moving.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end of the text yields the bytes that are left.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}
}  // namespace

// Returns the field once it is the first responder, or null with the reason stored. Callers must
// go on with the returned view, since a search bar is replaced by the field inside it.
ViewPtr Driver::startEditing(const ViewPtr& given) {
    const auto bar = std::dynamic_pointer_cast<SearchBar>(given);
    const ViewPtr field = bar ? bar->searchField() : given;
    if (!std::dynamic_pointer_cast<TextField>(field) && !std::dynamic_pointer_cast<TextView>(field)) {
        fail("not a text field");
        return nullptr;
    }
    View::runDisplayPass();
    // A field already editing is not tapped again, so the checks of deliverTap are skipped for it.
    if (!field->isFirstResponder()) {
        if (!deliverTap(field)) return nullptr;
        // The tap can succeed and the field still not take the focus, so that is tested
        // separately.
        if (!field->isFirstResponder()) {
            fail("the field did not start editing: " + Renderer::line(*field, {}));
            return nullptr;
        }
    }
    return field;
}

bool Driver::type(const ViewPtr& given, const std::string& text) {
    requireMainThread("Driver::type");
    const ViewPtr field = startEditing(given);
    if (!field) return false;
    auto tf = std::dynamic_pointer_cast<TextField>(field);
    auto tv = std::dynamic_pointer_cast<TextView>(field);
    for (auto& ch : characters(text)) {
        // Handlers run after each character and may end the editing. The test comes before an
        // insertion, so a field that stops editing after the last character is still a success.
        if (!field->isFirstResponder()) return fail("the field stopped editing while typing");
        // startEditing accepts just the two kinds, so when tf is null tv is set.
        if (tf) tf->insertText(ch);
        else tv->insertText(ch);
        settle();
    }
    return true;
}

bool Driver::paste(const std::string& fieldName, const std::string& text) {
    auto field = findField(fieldName);
    if (!field) return fail("no visible field named \"" + fieldName + "\"");
    return paste(field, text);
}

bool Driver::paste(const ViewPtr& given, const std::string& text) {
    requireMainThread("Driver::paste");
    const ViewPtr field = startEditing(given);
    if (!field) return false;
    auto tf = std::dynamic_pointer_cast<TextField>(field);
    auto tv = std::dynamic_pointer_cast<TextView>(field);
    if (tf) {
        // Selects everything so that the insertion replaces it in one change, where type makes one
        // per character. The range counts UTF-16 units: "中a" is 2 long, though it takes 4 bytes.
        tf->setSelectedRange({0, fnd::text::utf16Length(tf->text())});
        tf->insertText(text);
    } else {
        tv->pasteReplacingAll(text);
    }
    settle();
    return true;
}

bool Driver::clear(const std::string& fieldName) {
    auto field = findField(fieldName);
    if (!field) return fail("no visible field named \"" + fieldName + "\"");
    return clear(field);
}

bool Driver::clear(const ViewPtr& given) {
    requireMainThread("Driver::clear");
    const ViewPtr field = startEditing(given);
    if (!field) return false;
    auto tf = std::dynamic_pointer_cast<TextField>(field);
    auto tv = std::dynamic_pointer_cast<TextView>(field);
    if (tf) {
        tf->setSelectedRange({0, fnd::text::utf16Length(tf->text())});
        // With everything selected, one delete removes the whole text. An empty field gets no
        // delete.
        if (!tf->text().empty()) tf->deleteBackward();
    } else {
        // A text view is emptied one delete at a time and stops when one is refused; the cap
        // bounds the loop.
        for (int i = 0; i < 100000 && !tv->text().empty(); ++i)
            if (!tv->deleteBackward()) break;
    }
    settle();
    return true;
}

bool Driver::pressReturn() {
    requireMainThread("Driver::pressReturn");
    // An editing TextView does not count here; the cast gives null and the press fails.
    auto tf = std::dynamic_pointer_cast<TextField>(Responder::currentFirstResponder());
    if (!tf) return fail("no text field is editing");
    tf->pressReturn();
    settle();
    return true;
}

void Driver::dismissKeyboard() {
    // Without a first responder there is nothing to resign, and pending work is run all the same.
    if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
    settle();
}

bool Driver::pick(const std::shared_ptr<PickerView>& picker, int row, int component) {
    requireMainThread("Driver::pick");
    if (!isVisible(picker)) return fail("picker not visible");
    // The picker itself refuses a row or component it does not have.
    if (!picker->userSelectRow(row, component)) return fail("no such row in the picker");
    settle();
    return true;
}

bool Driver::pick(const std::string& title, int component) {
    for (auto& p : findAllOf<PickerView>()) {
        // A negative row means that this picker lacks the title, and the next one is tried; the
        // first picker with the title wins.
        int row = p->rowWithTitle(title, component);
        if (row >= 0) return pick(p, row, component);
    }
    return fail("no visible picker has the row \"" + title + "\"");
}

bool Driver::pickDate(const std::shared_ptr<DatePicker>& picker, fnd::Date date) {
    requireMainThread("Driver::pickDate");
    if (!isVisible(picker)) return fail("date picker not visible");
    if (!picker->isEnabled()) return fail("date picker disabled");
    // The picker clamps the date to its range, so success does not mean that exactly this date was
    // taken.
    picker->userSelectDate(date);
    settle();
    return true;
}

bool Driver::selectRow(const std::shared_ptr<TableView>& table, IndexPath path) {
    requireMainThread("Driver::selectRow");
    View::runDisplayPass();
    if (!isVisible(table)) return fail("table not visible");
    if (modalCovers()) return false;
    auto cell = table->cellForRow(path);
    if (!cell) return fail("no such row");
    // Brought into view before the hit test below, which looks at the centre of the cell.
    scrollIntoView(cell);
    if (auto hit = hitAt(cell); hit && !hit->isDescendantOf(cell.get()) && !cell->isDescendantOf(hit.get()))
        return fail("covered by " + Renderer::line(*hit, {}));
    // Goes to the table and not through a touch, so a button in the middle of the cell does not
    // take the tap.
    table->userSelectRow(path);
    settle();
    return true;
}

bool Driver::selectRow(const std::string& text) {
    // The first row with exactly this text wins, going table by table. rows asks for each row of a
    // table, so rows outside the visible part are found too.
    for (auto& table : findAllOf<TableView>())
        for (auto& row : rows(table))
            if (std::find(row.texts.begin(), row.texts.end(), text) != row.texts.end())
                return selectRow(table, row.path);
    return fail("no visible row shows \"" + text + "\"");
}

bool Driver::swipeToDelete(const std::shared_ptr<TableView>& table, IndexPath path) {
    requireMainThread("Driver::swipeToDelete");
    if (!isVisible(table)) return fail("table not visible");
    if (!table->userSwipeToDelete(path)) return fail("the row cannot be deleted");
    // Pending work runs between the swipe and the confirmation, as it would before a user could
    // press the delete button.
    settle();
    if (!table->userConfirmDelete(path)) return fail("the delete button did not show");
    settle();
    return true;
}

bool Driver::swipeToDelete(const std::string& text) {
    for (auto& table : findAllOf<TableView>())
        for (auto& row : rows(table))
            if (std::find(row.texts.begin(), row.texts.end(), text) != row.texts.end())
                return swipeToDelete(table, row.path);
    return fail("no visible row shows \"" + text + "\"");
}

bool Driver::swipe(const ViewPtr& view, unsigned direction) {
    requireMainThread("Driver::swipe");
    if (!isVisible(view)) return fail("not visible");
    for (View* r = view.get(); r; r = r->superview()) {
        auto gestures = r->gestureRecognizers();
        for (auto& g : gestures)
            if (g->kind() == GestureRecognizer::Kind::Swipe && g->isEnabled() && (g->direction() & direction)) {
                g->fire();
                settle();
                return true;
            }
    }
    // Without a swipe recogniser, a paging scroll view under the finger turns one page.
    for (View* r = view.get(); r; r = r->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(r);
        if (!scroll || !scroll->pagingEnabled || !scroll->scrollEnabled) continue;
        const Size page = scroll->bounds().size;
        // The values move the content, opposite to the finger: on a page 320 wide, a swipe to the
        // left gives +320 and one to the right -320. A direction along the other axis leaves 0
        // here.
        const double dx = direction & SwipeLeft ? page.width : direction & SwipeRight ? -page.width : 0;
        const double dy = direction & SwipeUp ? page.height : direction & SwipeDown ? -page.height : 0;
        auto keep = scroll->shared_from_this();
        scroll->drag(dx, dy, true);
        settle();
        return true;
    }
    return fail("nothing reacts to the swipe");
}

bool Driver::pullToRefresh(const std::shared_ptr<TableView>& given) {
    // A given table of another kind becomes null in the cast and fails below.
    auto table = std::dynamic_pointer_cast<RefreshTableView>(given ? given : findOf<RefreshTableView>());
    if (!table || !isVisible(table)) return fail("no visible refresh table");
    table->pullDownToRefresh();
    settle();
    return true;
}

bool Driver::pullToLoadMore(const std::shared_ptr<TableView>& given) {
    requireMainThread("Driver::pullToLoadMore");
    // With no table given, a refresh table is preferred to a plain one. A given plain table fails
    // the cast and is dragged below.
    if (auto paged = std::dynamic_pointer_cast<RefreshTableView>(given ? given : findOf<RefreshTableView>())) {
        if (!isVisible(paged)) return fail("no visible refresh table");
        paged->pullUpToLoadMore();
        settle();
        return true;
    }
    const auto table = given ? given : findOf<TableView>();
    if (!table || !isVisible(table)) return fail("no visible table");
    // The largest normal offset, 0 when the content is shorter than the table. With content 1000
    // high, a table of 400 and an offset of 100, bottom is 600 and the drag is 500, plus the
    // trigger distance and 15 more to pass it.
    const double bottom = std::max(0.0, table->contentSize().height - table->bounds().size.height);
    table->drag(0, bottom - table->contentOffset().y + RefreshTableView::kTriggerDistance + 15);
    settle();
    return true;
}

bool Driver::tapSectionIndex(const std::string& title) {
    requireMainThread("Driver::tapSectionIndex");
    View::runDisplayPass();
    for (const auto& table : findAllOf<TableView>()) {
        const auto& titles = table->sectionIndexTitles();
        // Tables without this entry are passed over; the first one that has it is used.
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) continue;
        table->userTapSectionIndex(title);
        settle();
        return true;
    }
    return fail("no visible table has the index entry \"" + title + "\"");
}

bool Driver::pressAlertButton(const std::string& title) {
    requireMainThread("Driver::pressAlertButton");
    auto alerts = Application::shared()->visibleAlerts();
    if (!alerts.empty()) {
        // The last alert is the one pressed. If it lacks the button the call fails and does not
        // look in the action sheets.
        auto alert = alerts.back();
        auto& buttons = alert->buttonTitles();
        auto it = std::find(buttons.begin(), buttons.end(), title);
        if (it == buttons.end()) return fail("the alert has no button \"" + title + "\"");
        // The button is passed by position, so of two with the same title the first is pressed.
        alert->pressButton(int(it - buttons.begin()));
        settle();
        return true;
    }
    auto sheets = Application::shared()->visibleActionSheets();
    if (!sheets.empty()) {
        auto sheet = sheets.back();
        auto& buttons = sheet->buttonTitles();
        auto it = std::find(buttons.begin(), buttons.end(), title);
        if (it == buttons.end()) return fail("the action sheet has no button \"" + title + "\"");
        sheet->pressButton(int(it - buttons.begin()));
        settle();
        return true;
    }
    return fail("no alert or action sheet is showing");
}

bool Driver::goBack() {
    requireMainThread("Driver::goBack");
    auto screen = topScreen();
    auto nav = screen ? screen->navigationController() : nullptr;
    if (!nav) return fail("the top screen is not in a navigation controller");
    if (nav->isNavigationBarHidden()) return fail("the navigation bar is hidden");
    auto item = screen->navigationItem();
    // The first left item a finger can press: spaces that set the items apart are passed over.
    std::shared_ptr<BarButtonItem> left;
    for (const auto& candidate : item->leftBarButtonItems()) {
        const auto system = candidate->systemItem();
        if (system != BarButtonSystemItem::FixedSpace && system != BarButtonSystemItem::FlexibleSpace) {
            left = candidate;
            break;
        }
    }
    // A left item takes the place of the back button unless the navigation item says that it
    // supplements it.
    if (left && !item->leftItemsSupplementBackButton()) {
        // A custom view is tapped like any other view, with its checks; a plain item has its
        // action sent directly.
        if (left->customView()) return deliverTap(left->customView());
        if (!left->isEnabled()) return fail("the left bar item is disabled");
        left->sendAction(nav->navigationBar().get());
        settle();
        return true;
    }
    // Reached without a left item, or with one that stands beside the back button.
    if (auto back = nav->navigationBar()->backButton()) return deliverTap(std::static_pointer_cast<View>(back));
    return fail("no back button shows");
}

// --- reading ---

std::shared_ptr<ViewController> Driver::topScreen() const {
    auto window = Application::shared()->keyWindow();
    if (!window) return nullptr;
    auto c = window->rootViewController();
    while (c) {
        // A presented controller covers the one that presents it, so it is followed before a
        // navigation stack or a tab. The comparison with c stops a controller that names itself
        // from looping for ever.
        if (auto p = c->presentedViewController(); p && p != c) {
            c = p;
        } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) {
            auto top = nav->topViewController();
            // An empty navigation controller is itself the answer.
            if (!top) break;
            c = top;
        } else if (auto tab = std::dynamic_pointer_cast<TabBarController>(c)) {
            auto s = tab->selectedViewController();
            if (!s) break;
            c = s;
        } else {
            break;
        }
    }
    return c;
}

std::string Driver::title() const {
    auto screen = topScreen();
    if (!screen) return {};
    auto item = screen->navigationItem();
    if (!item->title().empty()) return item->title();
    if (item->titleView())
        if (auto texts = textsIn(item->titleView()); !texts.empty()) return texts.front();
    return screen->title();
}

std::vector<std::shared_ptr<AlertView>> Driver::alerts() const { return Application::shared()->visibleAlerts(); }

std::vector<std::shared_ptr<ActionSheet>> Driver::actionSheets() const {
    return Application::shared()->visibleActionSheets();
}

bool Driver::shows(const std::string& text) const {
    // find(text), without gathering the views: a wait asks this after every step.
    View::runDisplayPass();
    for (const auto& input : inputViews())
        if (anyShows(*input, text)) return true;
    for (const auto& window : Application::shared()->windows())
        if (anyShows(*window, text)) return true;
    // Dialog texts count here, although find does not look in them, so a text can be shown and
    // still not be found.
    const auto texts = dialogTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::string> Driver::dialogTexts() const {
    std::vector<std::string> out;
    const auto add = [&out](const View& v) {
        for (auto& text : v.texts()) out.push_back(std::move(text));
    };
    for (const auto& alert : alerts()) {
        add(*alert);
        // A message of several lines shows each line too (an earlier order's end, then its number and amount).
        const std::string& message = alert->message();
        if (message.find('\n') == std::string::npos) continue;
        // "a\nb" gives "a" and then "b". The <= lets a message that ends in a line break give an
        // empty last line; from then passes the size and the loop ends.
        for (size_t from = 0; from <= message.size();) {
            const size_t end = std::min(message.find('\n', from), message.size());
            out.push_back(message.substr(from, end - from));
            from = end + 1;
        }
    }
    for (const auto& sheet : actionSheets()) add(*sheet);
    return out;
}

std::vector<std::shared_ptr<ProgressHUD>> Driver::overlays() const {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& h : findAllOf<ProgressHUD>())
        if (h->isShowing()) out.push_back(h);
    return out;
}

std::shared_ptr<TableView> Driver::firstTable() const { return findOf<TableView>(); }

std::vector<Driver::Row> Driver::rows(const std::shared_ptr<TableView>& given) const {
    std::vector<Row> out;
    auto table = given ? given : firstTable();
    if (!table) return out;
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            // Asks the table for the cell of every row, so rows outside the visible part are
            // listed as well.
            auto cell = table->cellForRow({s, r});
            Row row;
            row.path = {s, r};
            row.texts = textsIn(cell);
            // A text label with text gives the row's main text; otherwise the first text found in
            // the cell stands in for it.
            if (auto l = cell->existingTextLabel(); l && !l->text().empty()) row.text = l->text();
            else if (!row.texts.empty()) row.text = row.texts.front();
            if (auto d = cell->existingDetailTextLabel()) row.detail = d->text();
            row.accessory = describe(cell->accessoryType);
            row.selected = cell->isSelected();
            out.push_back(std::move(row));
        }
    return out;
}

std::optional<std::string> Driver::fieldText(const std::string& name) const {
    auto field = findField(name);
    // An empty field gives an empty string, while nullopt means that no field has this name.
    if (auto tf = std::dynamic_pointer_cast<TextField>(field)) return tf->text();
    if (auto tv = std::dynamic_pointer_cast<TextView>(field)) return tv->text();
    return std::nullopt;
}

std::optional<std::string> Driver::placeholder(const std::string& name) const {
    // A text view found by the name gives nullopt, the same as no field.
    if (auto tf = std::dynamic_pointer_cast<TextField>(findField(name))) return tf->placeholder();
    return std::nullopt;
}

std::string Driver::screenText() const { return Renderer::screen(); }

}  // namespace ui
