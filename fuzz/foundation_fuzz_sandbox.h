#pragma once
// The sandbox of a fuzz target that writes files: a folder of this process's own under the temporary folder
// (another run of the same target, a replay test of another checkout say, may be going on beside it), emptied
// first and removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/foundation/Sandbox.h"

namespace fuzz_sandbox {

inline void useOwnSandbox(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    fnd::Sandbox::setRoot(dir.string());
    std::atexit([] {
        std::error_code atExit;
        std::filesystem::remove_all(fnd::Sandbox::home(), atExit);
    });
}

}  // namespace fuzz_sandbox
