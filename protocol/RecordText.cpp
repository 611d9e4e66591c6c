/*
 * Converts a field only after checking its type, so stringValue() never sees a list.
 */
#include "protocol/RecordText.h"

std::optional<std::string> recordText(const fnd::Value& value) {
    if (value.isText() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}
