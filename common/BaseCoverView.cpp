/*
 * Places and animates a sheet inside a dimmed cover. The sheet's x and size come from the frame
 * remembered when it was set, while its y is worked out from the animation type and from whether
 * it is shown. Hence the content view has to be set before the type, which parks it out of sight,
 * and before showing, which slides it in.
 */
#include "common/BaseCoverView.h"

#include "platform/ui/Animation.h"

BaseCoverView::BaseCoverView(ui::Rect frame) : ui::Control(frame) {
    setBackgroundColor(ui::Color::rgb(100, 100, 100, 0.65));
}

void BaseCoverView::setContentView(std::shared_ptr<ui::View> view) {
    // Setting the same view again keeps the remembered frame, even if the sheet has since been
    // moved.
    if (view == contentView_) return;
    contentView_ = std::move(view);
    if (contentView_) contentFrame_ = contentView_->frame();
}

// With a cover 600 high and a sheet of 200, type 1 gives 400 shown and 600 hidden, type 0 gives 0
// and -200. Other types give nothing: the sheet stays put and only the cover fades.
std::optional<double> BaseCoverView::contentY(bool shown) const {
    const double height = contentFrame_.size.height;
    if (animationType_ == 1) return shown ? frame().size.height - height : bounds().size.height;
    if (animationType_ == 0) return shown ? 0 : -height;
    return std::nullopt;
}

void BaseCoverView::setAnimationType(int type) {
    animationType_ = type;
    auto y = contentY(false);
    if (!contentView_ || !y) return;
    contentView_->setFrame(ui::Rect(contentFrame_.origin.x, *y, contentFrame_.size.width, contentFrame_.size.height));
}

void BaseCoverView::showContentView(bool show) {
    endEditing(true);
    auto self = sharedSelf<BaseCoverView>();
    ui::Animation::animate(kAnimationSeconds, [self, show] {
        self->setAlpha(show ? 1 : 0);
        if (!self->contentView_) return;
        if (auto y = self->contentY(show)) {
            const ui::Rect& f = self->contentFrame_;
            self->contentView_->setFrame(ui::Rect(f.origin.x, *y, f.size.width, f.size.height));
        }
    });
}

// The remembered frame is left alone, so the next showContentView slides the sheet back to its
// edge position.
void BaseCoverView::setContentViewPositionY(double y) {
    if (!contentView_) return;
    auto view = contentView_;
    ui::Animation::animate(kAnimationSeconds, [view, y] {
        ui::Rect f = view->frame();
        f.origin.y = y;
        view->setFrame(f);
    });
}

void BaseCoverView::touchesBegan() { showContentView(false); }
