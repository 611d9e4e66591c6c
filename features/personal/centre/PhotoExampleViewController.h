#pragma once
// The example photos for the real-name check: a full-screen pager of two bundle pictures, each on a page
// that zooms on a double tap. It opens with the status and navigation bars hidden; one tap shows or hides
// them. Reaching the second picture puts "确定" on the navigation bar, which closes the screen.
#include <memory>

#include "common/ZkBarButtonItem.h"
#include "features/personal/centre/PhoteScrollView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class PhotoExampleViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kPages = 2;
    // The pager's tag: no page index ever equals it, so looking a page up by its index never finds the pager.
    static constexpr int kPagerTag = 2147483647;

    const char* className() const override { return "PhotoExampleViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void hideNavBar(bool hidden);
    void singleTap();
    void rightAction();
    void scrollViewDidEndDecelerating(ui::ScrollView& pager) override;

    // The bundle picture "Photo<n>.jpg" of the page index (n = index + 1); nothing when the bundle lacks it.
    static std::shared_ptr<ui::Image> photo(int index);

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<PhoteScrollView> imgSrollView;
    std::shared_ptr<ZkBarButtonItem> rightItem;
    bool fullScreen = false;
    // The page on which the pager last came to rest, kept for the whole process (tests set it back).
    static inline int pre = 0;
};
