#pragma once
// The detail screens' layouts are built in code: a label at its frame, with its layout text, added to a view.
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace gifts {

inline std::shared_ptr<ui::Label> addLabel(ui::View& root, ui::Rect frame, const std::string& text = {}) {
    auto made = ui::makeView<ui::Label>(frame);
    made->setText(text);
    root.addSubview(made);
    return made;
}

}  // namespace gifts
