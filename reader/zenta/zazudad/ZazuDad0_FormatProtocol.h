#pragma once
// The ZazuDad one-byte command table: every command and reply name of the older ZazuDad protocol with its
// id. Several names share an id; the name, not the id, tells the engine what it sent.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zenta {

struct ZazuDad0_CmdSetEntry {
    const char* name;
    uint8_t id;
};

class ZazuDad0_FormatProtocol {
public:
    // The whole table in its fixed order (the first name of a shared id is the one a lookup by id gives).
    static std::span<const ZazuDad0_CmdSetEntry> entries();
    // The table as name → id (a number), a fresh dictionary on every call.
    static fnd::Dictionary GetCmdSetDict();
    static std::optional<uint8_t> getCmdIdByCmdName(std::string_view name);
    // The first name of the id in table order; empty for an id not in the table. A received 0x66 gives the
    // start-up reply's name.
    static std::string getCmdNameByCmdID(uint8_t id);
};

}  // namespace zenta
