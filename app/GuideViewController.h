#pragma once
// The first-run guide: full-screen pictures "guide0.jpg"… on a horizontally paged scroll view. Only a
// tap on the last page ends it (a swipe past it does nothing); the end block runs at most once.
#include <functional>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class GuideViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    GuideViewController(int pages, std::function<void()> end);
    const char* className() const override { return "GuideViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void tapAction();

    const std::function<void()>& guideEnd() const { return guideEnd_; }
    void setGuideEnd(std::function<void()> end) { guideEnd_ = std::move(end); }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }

private:
    int pages_;
    std::function<void()> guideEnd_;
    std::shared_ptr<ui::ScrollView> scrollView_;
};
