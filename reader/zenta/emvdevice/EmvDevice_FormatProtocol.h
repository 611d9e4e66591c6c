#pragma once
// The message table of the EMV device core's TLV protocol: message name to message id as hex text. The
// command gate accepts only names in it, every sender takes its id from it and the engine validates
// received ids against it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zenta {

class EmvDevice_FormatProtocol {
public:
    // A fresh copy of the table: 163 names; each value is the text after "_0x" of its name, except "FF"
    // for the presence probe and "0000" for the server-connectivity report.
    static fnd::Dictionary GetCmdSetDict();
    static bool containsCmdName(std::string_view name);
    static std::optional<std::string> getCmdIdByName(std::string_view name);
    // The table name of a message id ("8200" → "HostCmd_StartEmv_0x8200"); empty when none.
    static std::string getCommandNameByCommandID(std::string_view commandID);
};

}  // namespace zenta
