#pragma once
// The one-byte command ids of the older ChipSwipe protocol, by name ("kCmdSet_<Name>_0x<id>"). The table
// has a fixed order: an id shared by two names (0x87) turns back into the first of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace zenta {

class ChipSwipe0_FormatProtocol {
public:
    // The 82 names with their ids, in lookup order.
    static const std::vector<std::pair<std::string_view, uint8_t>>& entries();
    // A fresh name-to-id dictionary on every call (the link engine validates received ids against it).
    static fnd::Dictionary GetCmdSetDict();
    static std::optional<uint8_t> getCmdIdByCmdName(std::string_view name);
    // The first name with this id; "" when none has it.
    static std::string getCmdNameByCmdID(uint8_t id);
};

}  // namespace zenta
