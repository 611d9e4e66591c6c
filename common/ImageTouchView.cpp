/*
 * Lets the base view handle the touch, then tells the delegate if it still exists.
 */
#include "common/ImageTouchView.h"

void ImageTouchView::touchesBegan() {
    ui::ImageView::touchesBegan();
    if (auto d = delegate.lock()) d->imageTouchView(*this, tag());
}
