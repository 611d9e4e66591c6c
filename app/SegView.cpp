/*
 * Lays out equal-width buttons from a list of entries and moves one highlight image between them.
 * init tags each button with its index, while the highlight's tag holds the segment last settled
 * on, so segAction can work out direction, distance and repeat presses from the two. The first
 * selection takes the same path as a press: the animation marks buttons selected, then its
 * completion tells the owner, updates the highlight's tag and clears the other buttons.
 */
#include "app/SegView.h"

#include <algorithm>
#include <cmath>

#include "app/HomeMenu.h"
#include "common/ImageCategories.h"
#include "common/PlistReader.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace {

fnd::Array segmentList() {
    const fnd::Value list = PlistReader::getDictionary("SegBtnList", "SegBtnList");
    return list.array() ? *list.array() : fnd::Array{};
}

double segmentRowHeight(size_t segments) {
    // The divisor is at least 1, so an empty list counts as one full-width segment. On a 320-point
    // screen four segments are 80 wide and give a height of 42; two are 160 wide, give 84 and are
    // held at 50.
    const double segmentWidth = ui::Screen::bounds().size.width / double(std::max<size_t>(1, segments));
    return std::min(segmentWidth / 80 * 42, 50.0);
}

}  // namespace

SegView::SegView() : SegView(ui::Screen::bounds().size.width, segmentRowHeight(segmentList().size()), segmentList()) {}

SegView::SegView(double width, double height, fnd::Array segments)
    : width_(width), height_(height), segments_(std::move(segments)) {
    // The height passed in covers the button row alone, so a row of 42 makes a view 62 high.
    setFrame(ui::Rect(0, 0, width, height + kLocationLineHeight));
}

void SegView::registerClass() {
    // init gives each button this same action name as text, so the two strings must change
    // together.
    fnd::Registry::define<SegView>("SegView").method("segAction:", [](SegView& self, const fnd::Arguments& args) {
        self.segAction(args.at(0).handleAs<ui::Button>());
    });
}

void SegView::init() {
    ui::View::init();
    const double segmentWidth = width_ / double(std::max<size_t>(1, segments_.size()));
    selectImage_ = ui::makeView<ui::ImageView>(ui::Rect(0, 0, segmentWidth, height_));
    // No button has the tag -1, so the opening segAction for button 0 counts as a real move;
    // starting at 0 would make it return early, with nothing selected and the owner not told.
    selectImage_->setTag(-1);
    selectImage_->setImage(HomeMenu::tinted(imageName("segSelect"), HomeMenu::accentColor()));
    selectImage_->setContentMode(ui::ContentMode::ScaleToFill);
    // Added before the buttons so that it lies beneath them. Its y of 0 is only a starting place:
    // segAction centres it on a button of the same size.
    addSubview(selectImage_);

    for (size_t i = 0; i < segments_.size(); ++i) {
        const fnd::Value& entry = segments_[i];
        auto button = ui::makeView<ZkButton>(ui::Rect(double(i) * segmentWidth, kLocationLineHeight, segmentWidth, height_));
        button->setTag(int(i));
        button->setLayoutType(1);
        button->addTarget(sharedSelf(), "segAction:", ui::ControlEventTouchUpInside);
        if (const std::string* title = entry["title"].text()) {
            button->setTitle(*title);
            button->titleLabel().setFont(ui::Font::system(13));
            button->titleLabel().setTextAlignment(ui::TextAlignment::Center);
            button->setTitleColor(HomeMenu::accentColor());
            button->setTitleColor(ui::Color::white(), ui::ControlStateSelected);
        }
        if (auto image = imageName(entry["normal"].stringValue())) {
            button->imageEdgeInsets = ui::EdgeInsets{2, 2, 2, 2};
            button->setImage(HomeMenu::tinted(image, HomeMenu::accentColor()));
            button->setImage(HomeMenu::tinted(image, ui::Color::white()), ui::ControlStateSelected);
        }
        btnArray_.push_back(button);
        addSubview(button);
    }
    if (!btnArray_.empty()) segAction(btnArray_.front());

    auto locate = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 24, kLocationLineHeight));
    locate->setImage(imageName("locate"));
    locate->imageEdgeInsets = ui::EdgeInsets{0, 10, 0, 0};
    locate->setBackgroundColor(ui::Color::white());
    addSubview(locate);
    address_ = ui::makeView<ui::Label>(ui::Rect(24, 0, width_ - 24, kLocationLineHeight));
    address_->setBackgroundColor(ui::Color::white());
    address_->setTextColor(ui::Color::gray());
    address_->setTextAlignment(ui::TextAlignment::Left);
    address_->setFont(ui::Font{12, false, "Helvetica"});
    address_->setText("等待定位中");
    addSubview(address_);
}

void SegView::segAction(const std::shared_ptr<ui::Button>& sender) {
    if (!sender) return;
    const int target = sender->tag();
    const int old = selectImage_->tag();
    std::weak_ptr<SegView> weak = weakSelf<SegView>();
    ui::Animation::animate(
        0.1 * std::abs(target - old), 0.1, ui::AnimationOptionCurveLinear,
        [this, target, old, sender] {
            if (target == old) return;
            for (auto& button : btnArray_) {
                // Strictly beyond the old segment, up to and including the new one, in the direction of the move.
                const int tag = button->tag();
                // A move from 0 to 3 lights 1, 2 and 3, and one from 3 to 1 lights 2 and 1; the
                // old button stays lit until the completion clears it.
                if (target > old ? (tag > old && tag <= target) : (tag < old && tag >= target)) button->setSelected(true);
            }
            selectImage_->setCenter(sender->center());
        },
        [weak, target](bool) {
            auto self = weak.lock();
            if (!self || self->selectImage_->tag() == target) return;
            // The owner is called before the tag moves, so inside "updateList:" the highlight's
            // tag still gives the old segment.
            if (auto owner = self->obj(); owner && fnd::Registry::responds(*owner, "updateList:")) {
                fnd::Registry::call(*owner, "updateList:", {fnd::Value(target)});
            }
            self->selectImage_->setTag(target);
            for (auto& button : self->btnArray_)
                if (button->isSelected() && button->tag() != target) button->setSelected(false);
        });
}
