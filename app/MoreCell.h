#pragma once
// A styled list row: a stretched label background and a grey caption, made from the layout "MoreCell".
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class MoreCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "MoreCell"; }
    // The layout of the same name.
    static void registerClass();
    // The caption colour and the background picture, once the layout has connected the views.
    void awakeFromNib() override;

    std::shared_ptr<ui::ImageView> bgView;
    std::shared_ptr<ui::Label> titleLabel;
};
