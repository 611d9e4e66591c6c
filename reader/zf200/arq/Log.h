#pragma once
// The link library's logger: errors and information lines under the caller's tag, through the process log.
// The format is always one of the library's own texts, never a caller's.
#include <string_view>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace zf200 {

class Log {
public:
    template <class... Args>
    static void e(std::string_view tag, std::string_view format, const Args&... args) {
        fnd::Log::error(tag, fnd::format(format, args...));
    }
    static void i(std::string_view tag, std::string_view text) { fnd::Log::info(tag, text); }
    // Trace lines of the wait, below the information level.
    static void d(std::string_view tag, std::string_view text) { fnd::Log::debug(tag, text); }
};

}  // namespace zf200
