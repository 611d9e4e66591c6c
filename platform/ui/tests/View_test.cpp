/*
 * Covers view geometry, tree order and ownership, and the passes that lay out and draw, then text
 * measuring, layouts loaded by name, and the two pickers. Small View subclasses count their draws
 * and layouts, because the point there is how often and when the work runs. A request only marks a
 * view; the work is done at the end of a loop turn or just before the driver looks at the screen,
 * and only for views that are showing in a window. The layout tests first register a builder under
 * a name and then load by that name. The picker tests set user picks, which are reported, against
 * changes by code, which are not.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewController.h"

namespace ui {
namespace {

// Flexible parts share the change in proportion to their old sizes. With flexible width and right
// margin, the extra 100 is split over 100 and 50: the width gains 66.7 and the margin 33.3. With
// flexible top margin and height, the extra 50 is split over 20 and 40, giving 16.7 and 33.3. With
// no mask the child keeps its frame, the same result as a flexible bottom margin alone.
TEST(View, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // A 100-wide child at x 50 in a 200-wide parent that grows to 300 (heights likewise 100 → 150).
    const Case kCases[] = {
        {AutoresizingNone, Rect(50, 20, 100, 40)},
        {FlexibleWidth, Rect(50, 20, 200, 40)},
        {FlexibleLeftMargin, Rect(150, 20, 100, 40)},
        {FlexibleLeftMargin | FlexibleRightMargin, Rect(100, 20, 100, 40)},
        {FlexibleWidth | FlexibleRightMargin, Rect(50, 20, 100 + 100 * 100 / 150.0, 40)},
        {FlexibleHeight | FlexibleTopMargin, Rect(50, 20 + 50 * 20 / 60.0, 100, 40 + 50 * 40 / 60.0)},
        {FlexibleBottomMargin, Rect(50, 20, 100, 40)},
    };
    for (auto& c : kCases) {
        auto parent = makeView(Rect(0, 0, 200, 100));
        auto child = makeView(Rect(50, 20, 100, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The child has to be in the parent before this call, since its new frame comes from the
        // change in the parent's size. It is adjusted inside the call, without a loop turn.
        parent->setFrame(Rect(0, 0, 300, 150));
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST(View, SubviewOrderTagsAndOwnership) {
    auto root = makeView(Rect(0, 0, 100, 100));
    auto a = fnd::make<View>(), b = fnd::make<View>(), c = fnd::make<View>();
    b->setTag(2);
    auto inner = fnd::make<Label>();
    inner->setTag(5);
    c->addSubview(inner);
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back of the order, so C goes behind the two views added earlier.
    root->insertSubview(c, 0);
    EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, a, b}));
    // From C, A, B this gives A, B, C, and sending B to the back then gives B, A, C.
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{b, a, c}));
    // The label sits inside C, so the search goes below the direct children; a tag that is not
    // found gives null.
    EXPECT_EQ(root->viewWithTag(5), inner);
    EXPECT_EQ(root->viewWithTag(9), nullptr);
    // Moving a view to another parent takes it out of the first.
    a->addSubview(b);
    EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{a, c}));
    EXPECT_EQ(b->superview(), a.get());
    // A weak pointer watches the view without keeping it alive. After removal from the parent and
    // the reset of the local pointer no owner is left, so it must expire.
    std::weak_ptr<View> weakB = b;
    b->removeFromSuperview();
    b.reset();
    EXPECT_TRUE(weakB.expired()) << "the parent owned it";
    // There is no window and nothing in the chain is offset, so the point comes back unchanged.
    EXPECT_EQ(inner->convertToWindow({1, 1}), (Point{1, 1}));
}

TEST(View, LayoutAndDisplayRunOncePerLoopTurnForViewsInAWindow) {
    struct Drawn : View {
        int draws = 0, layouts = 0;
        void drawRect(Rect) override { ++draws; }
        void layoutSubviews() override { ++layouts; }
    };
    Driver driver;
    auto window = fnd::make<Window>();
    window->makeKeyAndVisible();
    auto v = makeView<Drawn>(Rect(0, 0, 10, 10));
    // Asking outside a window draws nothing, even after a full loop turn.
    v->setNeedsDisplay();
    driver.settle();
    EXPECT_EQ(v->draws, 0) << "not in a window";
    window->addSubview(v);
    v->setNeedsDisplay();
    v->setNeedsLayout();
    EXPECT_EQ(v->draws, 0) << "at the end of the turn, not inside the call";
    driver.settle();
    // Entering the window and asking explicitly are merged into a single draw.
    EXPECT_EQ(v->draws, 1);
    EXPECT_EQ(v->layouts, 1);
    // A new size asks for layout but not for drawing, so the draw count stays at 1.
    v->setFrame(Rect(0, 0, 20, 20));
    driver.settle();
    EXPECT_EQ(v->layouts, 2) << "a new size lays out again";
    EXPECT_EQ(v->draws, 1);
    v->setHidden(true);
    v->setNeedsDisplay();
    driver.settle();
    EXPECT_EQ(v->draws, 1) << "hidden views are not drawn";
}

// The driver's look at the screen runs a pass first; a pass with nothing asked walks nothing, and whatever can
// leave a view in a window with something to do makes the next one walk again.
TEST(View, ThePassBeforeALookDoesWhatAViewInAWindowStillAsks) {
    struct Drawn : View {
        int draws = 0;
        void drawRect(Rect) override { ++draws; }
    };
    Driver driver;
    auto window = fnd::make<Window>();
    window->makeKeyAndVisible();
    auto hidden = makeView(Rect(0, 0, 50, 50));
    auto shown = makeView(Rect(0, 0, 50, 50));
    window->addSubview(hidden);
    window->addSubview(shown);
    hidden->setHidden(true);
    auto v = makeView<Drawn>(Rect(0, 0, 10, 10));
    // The view is in the window but under a hidden parent, so the look that follows must skip it.
    hidden->addSubview(v);
    (void)driver.visibleViews();
    EXPECT_EQ(v->draws, 0) << "under a hidden view";

    // Shown again: drawn at the next look, with no loop turn between.
    hidden->setHidden(false);
    (void)driver.visibleViews();
    // No setNeedsDisplay() was called on it: a new view is drawn the first time it can be seen.
    EXPECT_EQ(v->draws, 1);
    (void)driver.visibleViews();
    EXPECT_EQ(v->draws, 1) << "nothing asked since";

    // Asked while hidden, then moved under a shown view of the same window.
    hidden->setHidden(true);
    // The request is kept while the parent is hidden. The next look leaves the count at 1, and
    // moving the view under the shown parent lets the look after that carry it out.
    v->setNeedsDisplay();
    (void)driver.visibleViews();
    EXPECT_EQ(v->draws, 1);
    shown->addSubview(v);
    (void)driver.visibleViews();
    EXPECT_EQ(v->draws, 2);

    // Asked while in a window not shown, then the window shown.
    auto other = fnd::make<Window>();
    // This view never asks for display itself; it is drawn once, when its window is first shown.
    auto w = makeView<Drawn>(Rect(0, 0, 10, 10));
    other->addSubview(w);
    (void)driver.visibleViews();
    EXPECT_EQ(w->draws, 0);
    other->makeKeyAndVisible();
    (void)driver.visibleViews();
    EXPECT_EQ(w->draws, 1);
}

TEST(View, ScaleTransformChangesTheFrameAroundTheCentre) {
    auto v = makeView(Rect(0, 0, 100, 50));
    v->setTransform(Transform::scale(0.9, 0.9));
    // Scaling keeps the centre at (50, 25). The size becomes 90 by 45, so the origin is 50 - 45 =
    // 5 and 25 - 22.5 = 2.5. The bounds are not touched, and the identity transform brings the old
    // frame back.
    EXPECT_EQ(v->frame(), Rect(5, 2.5, 90, 45));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    v->setTransform(Transform::identity());
    EXPECT_EQ(v->frame(), Rect(0, 0, 100, 50));
}

// Sizes follow fixed rules, so expected values can be exact. At size 10 a Latin letter is 5 wide
// and a Chinese one 10, so five Chinese characters limited to 30 break after three and take two
// lines of 12. "hello world" breaks at the space and is as wide as one word, 25. A newline breaks
// a line even when there is room.
TEST(TextMetrics, SizesAreDeterministic) {
    struct Case {
        const char* text;
        Font font;
        double width;  // 0: one line
        Size expected;
    };
    const Case kCases[] = {
        {"abcd", Font::system(12), 0, {24, 15}},
        {"abcd", Font::boldSystem(12), 0, {27, 15}},
        {"中文字", Font::system(13), 0, {39, 16}},
        {"ab cd", Font::system(10), 0, {23, 12}},
        {"", Font::system(10), 0, {0, 0}},
        {"一二三四五", Font::system(10), 30, {30, 24}},
        {"hello world", Font::system(10), 30, {25, 24}},
        {"a\nb", Font::system(10), 100, {5, 24}},
    };
    for (auto& c : kCases) {
        // The height limit is far above any case here, so only the width can force a break.
        Size s = c.width > 0 ? TextMetrics::sizeOf(c.text, c.font, {c.width, 10000}) : TextMetrics::sizeOf(c.text, c.font);
        EXPECT_EQ(s, c.expected) << c.text;
    }
    auto label = makeView<Label>(Rect(0, 0, 10, 10));
    label->setText("1234");
    // Replaces the 10 by 10 size with the measured one. No font is set, so the expected size also
    // pins the label's default font.
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, (Size{34, 21}));
}

// A screen whose layout connects outlets by name.
struct LoginScreen : ViewController {
    std::shared_ptr<Label> titleLabel;
    std::shared_ptr<Button> loginButton;
    // Records whether both outlets were already set when viewDidLoad ran; checking them afterwards
    // could not tell the order.
    bool loadedWithOutlets = false;
    void viewDidLoad() override { loadedWithOutlets = titleLabel && loginButton; }
};

TEST(LayoutRegistry, ScreensAreCreatedByClassNameWithTheLayoutOfTheSameName) {
    // The class and the layout are registered under the same name, and that shared name is what
    // lets createScreen() pair them.
    fnd::Registry::define<LoginScreen>("LayoutTestLoginScreen");
    LayoutRegistry::add("LayoutTestLoginScreen", [](fnd::Object& owner) {
        // The owner arrives as a plain object. The reference cast throws std::bad_cast if the
        // layout is loaded for another class.
        auto& screen = dynamic_cast<LoginScreen&>(owner);
        auto root = makeView(Rect(0, 0, 320, 480));
        screen.titleLabel = makeView<Label>(Rect(10, 10, 300, 20));
        screen.titleLabel->setText("登录");
        screen.loginButton = Button::make(ButtonType::Custom, Rect(10, 100, 300, 44));
        screen.loginButton->setTitle("登录");
        screen.loginButton->setTag(101);
        root->addSubview(screen.titleLabel);
        root->addSubview(screen.loginButton);
        return root;
    });
    auto screen = std::dynamic_pointer_cast<LoginScreen>(LayoutRegistry::createScreen("LayoutTestLoginScreen"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->layoutName(), "LayoutTestLoginScreen");
    // view() loads the layout if that has not happened yet, so the flag set in viewDidLoad is read
    // only after this line.
    EXPECT_EQ(screen->view()->viewWithTag(101), screen->loginButton);
    EXPECT_TRUE(screen->loadedWithOutlets) << "outlets are connected before viewDidLoad";
    // Unknown names give null for screens and layouts alike, so callers have to check the result.
    EXPECT_EQ(LayoutRegistry::createScreen("NoSuchScreen"), nullptr);
    EXPECT_EQ(LayoutRegistry::load("NoSuchLayout", *screen), nullptr);
}

// A view that records its wake-up and then adds a child of its own, as layout-placed containers do.
struct WakingView : View {
    std::vector<std::string>* log = nullptr;
    std::string name;
    // The added child is of the same type and would add another if it were woken too, so the
    // loader must wake only the views the builder returned. The log pointer has to be set before
    // this runs.
    void awakeFromNib() override {
        // The tag is written only when it is not zero, so "leaf tag 7" shows that tags were set
        // before waking.
        log->push_back(name + (tag() ? " tag " + std::to_string(tag()) : ""));
        auto child = fnd::make<WakingView>();
        child->log = log;
        child->name = name + " child";
        addSubview(child);
    }
};

TEST(LayoutRegistry, EveryViewOfALoadedTreeWakesOnceAfterItsSetUp) {
    std::vector<std::string> log;
    LayoutRegistry::add("LayoutTestWaking", [&log](fnd::Object&) -> ViewPtr {
        auto make = [&log](const char* name, int tag) {
            auto v = fnd::make<WakingView>();
            v->log = &log;
            v->name = name;
            v->setTag(tag);
            return v;
        };
        auto root = make("root", 0);
        auto inner = make("inner", 0);
        inner->addSubview(make("leaf", 7));
        root->addSubview(inner);
        root->addSubview(make("second", 0));
        // Marks the end of the builder; names logged after it prove that no view wakes while the
        // tree is still being put together.
        log.push_back("built");
        return root;
    });
    fnd::Object owner;
    ASSERT_TRUE(LayoutRegistry::load("LayoutTestWaking", owner));
    EXPECT_EQ(log, (std::vector<std::string>{"built", "root", "inner", "second", "leaf tag 7"}))
        << "breadth first, after the builder set tags, and never the children added while waking";
}

TEST(PickerView, UserPicksTellTheDelegateAndSelectionsClampOnReload) {
    // One object serves as data source and delegate, so changing its items changes what the picker
    // sees at the next reload.
    struct Source : PickerViewDataSource, PickerViewDelegate {
        std::vector<std::string> items{"工商银行", "建设银行", "农业银行"};
        std::vector<int> picked;
        int numberOfComponentsInPickerView(PickerView&) override { return 1; }
        int pickerViewNumberOfRowsInComponent(PickerView&, int) override { return int(items.size()); }
        std::string pickerViewTitleForRow(PickerView&, int row, int) override { return items[size_t(row)]; }
        void pickerViewDidSelectRow(PickerView&, int row, int) override { picked.push_back(row); }
    };
    auto source = std::make_shared<Source>();
    auto picker = fnd::make<PickerView>();
    picker->setDataSource(source);
    picker->setDelegate(source);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    picker->selectRow(2, 0, false);
    EXPECT_TRUE(source->picked.empty()) << "selection by code is silent";
    // Acts as the user's pick, so the delegate is told. Row 3 of three items is out of range: it
    // returns false and the delegate hears nothing.
    EXPECT_TRUE(picker->userSelectRow(1, 0));
    EXPECT_FALSE(picker->userSelectRow(3, 0));
    EXPECT_EQ(source->picked, (std::vector<int>{1}));
    // Only the title of the selected row counts as shown text, not the whole list.
    EXPECT_EQ(picker->texts(), (std::vector<std::string>{"建设银行"}));
    EXPECT_EQ(picker->rowWithTitle("农业银行", 0), 2);
    picker->selectRow(2, 0, false);
    // Row 2 is selected when the last item goes. Rows 0 and 1 remain, so the reload moves the
    // selection to 1.
    source->items.pop_back();
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
}

TEST(DatePicker, DatesAreClampedToTheRange) {
    const double day = 86400;
    auto picker = fnd::make<DatePicker>();
    picker->setMode(DatePickerMode::Date);
    int changes = 0;
    auto target = fnd::make<Responder>();
    target->setActionHandler("changed:", [&](auto&) { ++changes; });
    picker->addTarget(target, "changed:", ControlEventValueChanged);
    fnd::Date today{1400000000};
    picker->setMinimumDate(today);
    picker->setMaximumDate(fnd::Date{today.secondsSince1970 + 30 * day});
    // A user pick below the minimum is moved up to it and still sends the change event, the one
    // counted below.
    picker->userSelectDate(fnd::Date{today.secondsSince1970 - day});
    EXPECT_EQ(picker->date(), today) << "yesterday cannot be picked";
    // Setting by code is clamped too, 40 days down to 30, but sends no event, so the count stays
    // at 1.
    picker->setDate(fnd::Date{today.secondsSince1970 + 40 * day});
    EXPECT_EQ(picker->date().secondsSince1970, today.secondsSince1970 + 30 * day);
    EXPECT_EQ(changes, 1);
    // The clamped date is 2014-06-12 16:53:20 in UTC, so the expected text holds in a zone at
    // least 7 hours 7 minutes ahead, such as UTC+8, where it is already 00:53:20 on the 13th.
    EXPECT_EQ(picker->displayText(), "2014-06-13");
}

}  // namespace
}  // namespace ui
