/*
 * Divides the button's content between image and title by layout type, and scales the button
 * during a touch. Image and title are placed by separate overrides, so a change to one layout's
 * proportions concerns both. Any case they do not handle goes to the base class.
 */
#include "common/ZkButton.h"

ui::Rect ZkButton::imageRectForContentRect(ui::Rect c) const {
    const auto title = titleForState(ui::ControlStateNormal);
    // An image without a normal-state title has nothing to share the space with, so it gets the
    // base layout.
    if (!title || title->empty()) return ui::Button::imageRectForContentRect(c);
    const ui::EdgeInsets& in = imageEdgeInsets;
    const double w = c.size.width, h = c.size.height;
    if (layoutType_ == 0) return ui::Rect(c.origin.x, c.origin.y, w, 0.8 * h).inset(in.top, in.left, in.bottom, in.right);
    // A content rect of 100 by 50 gives the image a strip 25 wide before insets and leaves 75 for
    // the title; one narrower than high uses the base layout.
    if (layoutType_ == 1 && w >= h)
        return ui::Rect(c.origin.x, c.origin.y, h / 2, h).inset(in.top, in.left, in.bottom, in.right);
    return ui::Button::imageRectForContentRect(c);
}

ui::Rect ZkButton::titleRectForContentRect(ui::Rect c) const {
    if (!imageForState(ui::ControlStateNormal)) return ui::Button::titleRectForContentRect(c);
    const double w = c.size.width, h = c.size.height;
    if (layoutType_ == 0) return ui::Rect(c.origin.x, 0.6 * h, w, 0.4 * h);
    if (layoutType_ == 1 && w >= h) return ui::Rect(h / 2, c.origin.y, w - h / 2, h);
    return ui::Button::titleRectForContentRect(c);
}

void ZkButton::scaleMin(bool pressed) {
    if (!scaleEnable_) return;
    setTransform(pressed ? ui::Transform::scale(0.9, 0.9) : ui::Transform::identity());
}

void ZkButton::touchesBegan() {
    ui::Button::touchesBegan();
    scaleMin(true);
}

void ZkButton::touchesEnded() {
    ui::Button::touchesEnded();
    scaleMin(false);
}

// A cancelled touch gets no touchesEnded, so the size has to be restored here as well.
void ZkButton::touchesCancelled() {
    ui::Button::touchesCancelled();
    scaleMin(false);
}
