#pragma once
// A labelled field row: a title on the left and a text field on the right, from the layout "TextCell".
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

class TextCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "TextCellId";
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "TextCell"; }
    static void registerClass();

    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::TextField> contentTextField;
};
