/*
 * Gives the field its text colour during construction, with or without a frame.
 */
#include "common/JXTextField.h"

#include "common/Utils.h"

JXTextField::JXTextField() { setTextColor(*Utils::colorWithHexString("6f7278")); }

JXTextField::JXTextField(ui::Rect frame) : ui::TextField(frame) { setTextColor(*Utils::colorWithHexString("6f7278")); }
