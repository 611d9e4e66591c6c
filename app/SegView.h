#pragma once
// The segment bar of the app centre: a 20-point location line over one button per entry of the bundle
// list "SegBtnList", and a highlight that slides under the selected segment. The owner receives
// "updateList:" with the new segment after the slide.
#include <memory>
#include <vector>

#include "common/ZkButton.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class SegView : public ui::View {
public:
    static constexpr double kLocationLineHeight = 20;

    // From the segment list: segment width = screen width ÷ segments, row height = width ÷ 80 × 42, at most 50.
    SegView();
    SegView(double width, double height, fnd::Array segments);
    const char* className() const override { return "SegView"; }
    static void registerClass();

    // Selects the pressed button's segment: the highlight slides 0.1 s per segment after 0.1 s.
    void segAction(const std::shared_ptr<ui::Button>& sender);

    std::shared_ptr<ui::ViewController> obj() const { return obj_.lock(); }
    void setObj(const std::shared_ptr<ui::ViewController>& obj) { obj_ = obj; }
    const std::shared_ptr<ui::Label>& address() const { return address_; }
    const std::vector<std::shared_ptr<ZkButton>>& btnArray() const { return btnArray_; }
    const std::shared_ptr<ui::ImageView>& selectImage() const { return selectImage_; }

protected:
    void init() override;

private:
    double width_, height_;
    fnd::Array segments_;
    std::vector<std::shared_ptr<ZkButton>> btnArray_;
    std::shared_ptr<ui::ImageView> selectImage_;
    std::shared_ptr<ui::Label> address_;
    std::weak_ptr<ui::ViewController> obj_;  // the app centre owns the bar
};
