#include "common/PageControlView.h"

#include "common/ImageCategories.h"
#include "platform/ui/Button.h"

void PageControlView::initAllElements(int pages, int pageControlViewType, const std::shared_ptr<fnd::Object>& target,
                                      const std::string& action) {
    setTag(-1);
    const auto old = subviews();
    for (const auto& mark : old) mark->removeFromSuperview();
    numberOfPages_ = pages;
    if (pages <= 0) return;
    const double step = frame().size.width / pages;
    for (int i = 0; i < pages; ++i) {
        ui::Rect markFrame = pageControlViewType == 0 ? ui::Rect(step * i + step / 2 - 5, 5, 10, 10)
                                                      : ui::Rect(step * i, 0, step, frame().size.height);
        auto mark = ui::Button::make(ui::ButtonType::Custom, markFrame);
        if (pageControlViewType == 0) setCornerRadius(*mark, 5);
        mark->setTag(i);
        mark->addTarget(target, action, ui::ControlEventTouchDown);
        addSubview(mark);
    }
    upDateDispalyWithCurrentPageIndex(0);
}

void PageControlView::upDateDispalyWithCurrentPageIndex(int index) {
    for (const auto& view : subviews()) {
        auto mark = std::dynamic_pointer_cast<ui::Button>(view);
        if (!mark || mark->tag() < 0 || mark->tag() >= numberOfPages_) continue;
        const bool current = mark->tag() == index;
        mark->setSelected(current);
        mark->setBackgroundColor(current ? selectColor : unSelectColor);
    }
}
