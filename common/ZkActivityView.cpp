/*
 * Lays out a spinner at the left and a two-line caption once, from the frame given at
 * construction.
 */
#include "common/ZkActivityView.h"

ZkActivityView::ZkActivityView() : ZkActivityView(ui::Rect(0, 0, 200, 35)) {}

ZkActivityView::ZkActivityView(ui::Rect frame) : ui::View(frame) {
    const double w = frame.size.width, h = frame.size.height;
    actView_ = fnd::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White);
    actView_->setCenter({15, h / 2});
    addSubview(actView_);
    // Equal margins of 15 centre the caption in the whole frame: at width 200 it spans 15 to 185,
    // its left edge on the spinner's centre.
    textLabel_ = ui::makeView<ui::Label>(ui::Rect(15, 0, w - 30, h));
    textLabel_->setBackgroundColor(ui::Color::clear());
    textLabel_->setFont(ui::Font::boldSystem(16));
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setNumberOfLines(2);
    textLabel_->setTextColor(ui::Color::white());
    addSubview(textLabel_);
    setBackgroundColor(ui::Color::clear());
}
