/*
 * Checks which screens load, appear, disappear and unload, and in which order, as navigation
 * stacks, modal presentations and tabs replace one another. The screens of a test write into one
 * shared log, so calls on different screens can be compared as a single sequence. Emptying that
 * log between steps limits an expectation to what happened since the last one. In animated pushes
 * and presentations the did-calls wait until the driver settles the loop, while unanimated ones
 * finish inside the call. Later tests go through Driver to check that tabs and back buttons lead
 * to the same transitions.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// A screen that writes each life-cycle call into a shared log.
class LifeCycleRecorder : public ViewController {
public:
    LifeCycleRecorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { add("load"); }
    // An animated call is marked with "(a)", so a wrong flag makes the log differ just as a wrong
    // order does.
    void viewWillAppear(bool a) override { add(a ? "willAppear(a)" : "willAppear"); }
    void viewDidAppear(bool a) override { add(a ? "didAppear(a)" : "didAppear"); }
    void viewWillDisappear(bool a) override { add(a ? "willDisappear(a)" : "willDisappear"); }
    void viewDidDisappear(bool a) override { add(a ? "didDisappear(a)" : "didDisappear"); }
    void viewDidUnload() override { add("unload"); }

private:
    void add(const std::string& what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    // Shared ownership lets a screen that is still held elsewhere log its calls even after the
    // fixture has gone.
    std::shared_ptr<Log> log_;
};

struct Fixture : ::testing::Test {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window = fnd::make<Window>();
    Driver driver;

    std::shared_ptr<LifeCycleRecorder> screen(const std::string& name) { return fnd::make<LifeCycleRecorder>(name, log); }
    // Swapping with an empty log returns the entries and clears them in one step. Tests also call
    // it without using the result, to drop the entries made while setting up.
    Log take() {
        Log out;
        std::swap(out, *log);
        return out;
    }
};

using ControllerLifeCycle = Fixture;

TEST_F(ControllerLifeCycle, ViewLoadsLazilyOnFirstAccessOnly) {
    auto a = screen("A");
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(take().empty());
    // The first access creates the view and runs viewDidLoad; the second returns the same view,
    // which is why a single load is logged.
    auto v = a->view();
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(take(), (Log{"A.load"}));
    EXPECT_EQ(v->viewController(), a);
}

TEST_F(ControllerLifeCycle, PushAndPopCallAppearanceInOrderWithTheAnimatedFlag) {
    auto a = screen("A"), b = screen("B");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Showing the window loads and shows the root screen inside the container, without animation.
    EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));

    nav->pushViewController(b, true);
    // Will-calls at once; the did-calls when the transition ends (the next loop turn).
    EXPECT_EQ(take(), (Log{"A.willDisappear(a)", "B.load", "B.willAppear(a)"}));
    // Runs the loop turn that ends the transition; until then neither screen has had its did-call.
    driver.settle();
    EXPECT_EQ(take(), (Log{"A.didDisappear(a)", "B.didAppear(a)"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_FALSE(a->view()->window()) << "only the top screen's view is in the window";

    // Without animation all four calls happen before the pop returns. Both will-calls still come
    // ahead of both did-calls, and the popped screen loses its link to the container.
    EXPECT_EQ(nav->popViewControllerAnimated(false), b);
    EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    // With one screen left, a pop returns null and leaves the stack as it is.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
}

TEST_F(ControllerLifeCycle, ANavigationControllerMadeWithoutMakeStillTakesItsRoot) {
    auto a = screen("A");
    // Built with plain make_shared instead of fnd::make, the container must still hold its root,
    // be reachable from it, and send it the same calls on first showing.
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(a->navigationController(), nav);
    EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));
}

TEST_F(ControllerLifeCycle, PopToRootAndPopToReturnThePoppedScreens) {
    auto a = screen("A"), b = screen("B"), c = screen("C"), d = screen("D");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The stack is now A, B, C, D with D showing.
    for (auto& s : {b, c, d}) nav->pushViewController(s, false);
    take();
    // B itself stays. The popped screens come back in stack order, lowest first, so C is ahead of
    // D.
    auto popped = nav->popToViewController(b, false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{c, d}));
    // Only the screen that was showing disappears.
    EXPECT_EQ(take(), (Log{"D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear"}));
    nav->pushViewController(c, false);
    popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a}));
    // Already at the root, so there is nothing to pop and the list is empty.
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());
}

TEST_F(ControllerLifeCycle, ModalPresentationLinksScreensAndRunsCompletionAfterTheTransition) {
    auto a = screen("A"), m = screen("M"), m2 = screen("M2");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    take();
    bool presented = false;
    // The call returns while the transition is still pending, so the completion has not run until
    // the loop settles.
    ASSERT_TRUE(a->presentViewController(m, true, [&] { presented = true; }));
    EXPECT_FALSE(presented);
    driver.settle();
    EXPECT_TRUE(presented);
    // The new screen loads before the old one is told it will disappear. A push does it the other
    // way round: the old screen's will-call, then the load.
    EXPECT_EQ(take(), (Log{"M.load", "A.willDisappear(a)", "M.willAppear(a)", "A.didDisappear(a)", "M.didAppear(a)"}));
    // The presenter is the outermost container, and every screen inside it sees the presented one.
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(driver.topScreen(), m);
    // A already has M in front of it, so a second presentation is refused with false and M stays.
    EXPECT_FALSE(a->presentViewController(m2, false)) << "one presentation at a time";

    bool dismissed = false;
    // Called on the presented screen itself, which removes that screen. Without animation the
    // completion has run by the time the call returns.
    m->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Log{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m->presentingViewController(), nullptr);
    EXPECT_EQ(driver.topScreen(), a);
    EXPECT_TRUE(a->view()->window());
}

TEST_F(ControllerLifeCycle, DismissingFromThePresenterRemovesAStackOfPresentations) {
    auto a = screen("A"), m = screen("M"), m2 = screen("M2");
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    ASSERT_TRUE(a->presentViewController(m, false));
    ASSERT_TRUE(m->presentViewController(m2, false));
    EXPECT_EQ(driver.topScreen(), m2);
    take();
    // A is at the bottom of A, M, M2, so dismissing from it takes away both screens above. M is
    // silent because M2 already covered it.
    a->dismissViewController(false);
    EXPECT_EQ(take(), (Log{"M2.willDisappear", "A.willAppear", "M2.didDisappear", "A.didAppear"}));
    EXPECT_EQ(driver.topScreen(), a);
    // isViewLoaded() is asked first because view() would load a view that is not there.
    EXPECT_FALSE(m->isViewLoaded() && m->view()->window());
    EXPECT_FALSE(m2->view()->window());
}

TEST_F(ControllerLifeCycle, MemoryWarningUnloadsOnlyViewsOutOfTheWindow) {
    auto a = screen("A"), b = screen("B");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(b, false);
    take();
    // B is on top, so A's view is outside the window and is the one released.
    Application::shared()->simulateMemoryWarning();
    EXPECT_EQ(take(), (Log{"A.unload"}));
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    nav->popViewControllerAnimated(false);
    // A's view is built again on the way back, so viewDidLoad can run more than once for the same
    // screen and its set-up has to be repeatable.
    EXPECT_EQ(take(), (Log{"B.willDisappear", "A.load", "A.willAppear", "B.didDisappear", "A.didAppear"}));
}

TEST_F(ControllerLifeCycle, TabSelectionSwitchesAppearanceAndAsksTheDelegate) {
    struct Delegate : TabBarControllerDelegate {
        bool allow = true;
        std::vector<std::string> calls;
        // Logs before answering, so a refused selection leaves a "should" entry with no "did"
        // after it.
        bool shouldSelectViewController(TabBarController&, ViewController& c) override {
            calls.push_back("should " + name(c));
            return allow;
        }
        void didSelectViewController(TabBarController&, ViewController& c) override { calls.push_back("did " + name(c)); }
        static std::string name(ViewController& c) { return c.className(); }
    };
    auto a = screen("A"), b = screen("B");
    a->setTitle("首页");
    b->setTitle("我的");
    // The tab's controller is the container, not B. Its tab can still be tapped by B's title, and
    // the delegate is handed the container, which is why the log says NavigationController.
    auto navB = fnd::make<NavigationController>(b);
    auto tabs = fnd::make<TabBarController>();
    tabs->setViewControllers({a, navB});
    auto delegate = std::make_shared<Delegate>();
    tabs->setDelegate(delegate);
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    take();
    // The tap lands on the tab and succeeds as a tap; the refusal only keeps the selection at
    // index 0.
    delegate->allow = false;
    ASSERT_TRUE(driver.tap("我的")) << driver.lastError();
    EXPECT_EQ(tabs->selectedIndex(), 0);
    delegate->allow = true;
    ASSERT_TRUE(driver.tap("我的")) << driver.lastError();
    EXPECT_EQ(tabs->selectedViewController(), navB);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should NavigationController", "should NavigationController",
                                                "did NavigationController"}));
    // B is loaded on its first selection, not when the tabs are set, and the switch is unanimated.
    EXPECT_EQ(take(), (Log{"A.willDisappear", "B.load", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(driver.topScreen(), b);
    // The tab controller is found through the navigation container in between.
    EXPECT_EQ(b->tabBarController(), tabs);
}

TEST_F(ControllerLifeCycle, BackButtonShowsThePreviousTitleAndPops) {
    auto a = screen("A"), b = screen("B");
    a->setTitle("列表");
    b->setTitle("详情");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(b, true);
    driver.settle();
    EXPECT_EQ(driver.title(), "详情");
    // The back button carries the title of the screen it leads to, not of the one showing.
    EXPECT_TRUE(driver.find("列表")) << driver.screenText();
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(driver.topScreen(), a);
    EXPECT_EQ(driver.title(), "列表");
    // On the root there is no button to press, so the driver reports failure.
    EXPECT_FALSE(driver.goBack()) << "no back button on the root";
}

TEST_F(ControllerLifeCycle, GoBackUsesACustomLeftItemWhenTheScreenHasOne) {
    auto a = screen("A"), b = screen("B");
    auto nav = fnd::make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(b, false);
    auto button = Button::make(ButtonType::Custom, Rect(0, 0, 60, 29));
    button->setTitle("返回首页");
    button->addTarget(b, "gotoBackEx:", ControlEventTouchUpInside);
    int backs = 0;
    // The screen does the pop itself. Counting the calls proves that goBack() pressed this button
    // rather than popping the stack directly.
    b->setActionHandler("gotoBackEx:", [&](auto&) {
        ++backs;
        b->navigationController()->popViewControllerAnimated(true);
    });
    b->navigationItem()->setLeftBarButtonItem(fnd::make<BarButtonItem>(button));
    EXPECT_FALSE(nav->navigationBar()->backButton()) << "a left item replaces the back button";
    EXPECT_TRUE(driver.find("返回首页"));
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(driver.topScreen(), a);

    // A space set before the item is passed over.
    nav->pushViewController(b, false);
    auto space = fnd::make<BarButtonItem>(BarButtonSystemItem::FixedSpace, nullptr, "");
    // The space comes first and has no action, so taking the first item blindly would not go back;
    // the count of 2 shows that the button was used.
    b->navigationItem()->setLeftBarButtonItems({space, fnd::make<BarButtonItem>(button)});
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(backs, 2);
    EXPECT_EQ(driver.topScreen(), a);
}

}  // namespace
}  // namespace ui
