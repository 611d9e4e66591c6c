/*
 * Gives displayed and edited text the same inset, so a 100-point width leaves 90.
 */
#include "common/CustomTextField.h"

ui::Rect CustomTextField::textRectForBounds(ui::Rect b) const {
    return ui::Rect(b.origin.x + 5, b.origin.y, b.size.width - 10, b.size.height);
}

ui::Rect CustomTextField::editingRectForBounds(ui::Rect b) const { return textRectForBounds(b); }
