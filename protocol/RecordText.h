#pragma once
// Reading a text field of a server record by type: a text as it stands, a number as its text, anything
// else (absent, null, a bool, a list or a dictionary) as no text.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

std::optional<std::string> recordText(const fnd::Value& value);
