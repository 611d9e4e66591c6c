#pragma once
// Screens side by side behind a tab bar: the selected one shows above the bar; the delegate may refuse a
// user's choice and hears about it afterwards.
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    const char* className() const override { return "TabBarController"; }

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children_; }
    int selectedIndex() const { return selected_; }
    // By code: no delegate call.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& c);
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBar> tabBar();

    // A user's tap on a tab: asks the delegate, selects, tells the delegate; a tap on the selected
    // navigation tab takes it back to its root.
    void userSelect(size_t index);
    // Item texts and the bar's visibility (a pushed screen may hide it).
    void refreshBar();

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

protected:
    Rect contentFrame() const override;

private:
    void install(const std::shared_ptr<ViewController>& c);
    std::shared_ptr<TabBar> bar_;
    int selected_ = -1;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
