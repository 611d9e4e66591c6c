#pragma once
// A screen: its view, loaded on first access (from the layout of its layout name when one is registered,
// viewDidLoad after it), the appearance calls with the animated flag, unloading on memory warnings while
// off screen, title and navigation item, its place among containers (navigation and tab controllers,
// children) and modal presentation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationController;
class TabBarController;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

enum InterfaceOrientation : int { OrientationPortrait = 1, OrientationPortraitUpsideDown = 2,
                                  OrientationLandscapeRight = 3, OrientationLandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1 << 1,
    OrientationMaskLandscapeLeft = 1 << 4,
    OrientationMaskLandscapeRight = 1 << 3,
    OrientationMaskPortraitUpsideDown = 1 << 2,
    OrientationMaskLandscape = (1 << 4) | (1 << 3),
    OrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    OrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

enum RectEdge : unsigned { RectEdgeNone = 0, RectEdgeTop = 1, RectEdgeLeft = 2, RectEdgeBottom = 4,
                           RectEdgeRight = 8, RectEdgeAll = 15 };

// The tab's look of a controller inside a tab bar controller.
struct TabBarItem {
    std::string title;
    ImagePtr image, selectedImage;
    std::string badgeValue;  // empty: no badge
    int tag = 0;
    bool enabled = true;
};

class ViewController : public Responder {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController() = default;
    // The layout name (empty: none; a registered layout of the class's own name is found by the creator).
    explicit ViewController(std::string layoutName) : layoutName_(std::move(layoutName)) {}
    ~ViewController() override;

    virtual const char* className() const { return "ViewController"; }

    // --- the view ---
    ViewPtr view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewPtr view);
    const std::string& layoutName() const { return layoutName_; }
    void setLayoutName(std::string name) { layoutName_ = std::move(name); }

    // --- life cycle (override points) ---
    // Creates the view: the registered layout of layoutName(), else a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The default drops the view when it is loaded and not in a window (with will/did-unload).
    virtual void didReceiveMemoryWarning();

    // --- touches ---
    // A touch that reached the screen: one on its own view where no subview takes it (the driver's tap on
    // empty space). Screens that end editing there override it.
    virtual void touchesBegan() {}

    // --- orientation (answers only) ---
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == OrientationPortrait; }
    virtual bool shouldAutorotate() { return true; }
    virtual unsigned supportedInterfaceOrientations() { return OrientationMaskPortrait; }

    // --- title and items ---
    const std::string& title() const { return title_; }
    // Also the navigation item's and the tab item's title, as on the device.
    void setTitle(std::string title);
    std::shared_ptr<NavigationItem> navigationItem();
    TabBarItem& tabBarItem() { return tabBarItem_; }
    void setTabBarItem(TabBarItem item);
    bool hidesBottomBarWhenPushed = false;
    unsigned edgesForExtendedLayout = RectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars = false;
    bool automaticallyAdjustsScrollViewInsets = true;
    bool wantsFullScreenLayout = false;

    // --- containers ---
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    // The nearest navigation (tab bar) controller above this one.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- modal presentation ---
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    // Presents over the outermost container of this screen; completion after the transition (at once
    // without animation, on the next loop turn with it). Refused (false) while that container already
    // presents another screen.
    bool presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the screen this one presents, or, when it presents none, this one (and what it presents).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;

    // --- appearance bookkeeping (containers forward it to the children they show) ---
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }

    Responder* nextResponder() const override;

protected:
    void init() override;
    // The frame available to a child's view inside this container.
    virtual Rect contentFrame() const;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;

private:
    friend class NavigationController;
    friend class TabBarController;
    ViewController* outermost();
    void finishTransition(bool animated, std::function<void()> done);

    std::string layoutName_;
    ViewPtr view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    TabBarItem tabBarItem_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedTransition_ = false;
    bool loading_ = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

// Runs `done` at once, or on the next turn of the main loop when animated (a transition's end).
void runTransition(bool animated, std::function<void()> done);

}  // namespace ui
