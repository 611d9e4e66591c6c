#pragma once
// The sandbox of a fuzz target that writes files: a folder of this process's own under the temporary folder
// (another run of the same target, a replay test of another checkout say, may be going on beside it), emptied
// first and removed at exit. A target that writes files on every input (each write is flushed to disk) keeps
// its sandbox in memory (/dev/shm) where the machine has one, so that a replay runs at the speed of its reads.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace fuzz_sandbox {

inline void useOwnSandbox(const char* name, bool inMemory = false) {
    std::error_code ec;
    const std::filesystem::path memory("/dev/shm");
    const std::filesystem::path base =
        inMemory && std::filesystem::is_directory(memory, ec) ? memory : std::filesystem::temp_directory_path();
    const auto dir = base / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir, ec);
    fnd::Sandbox::setRoot(dir.string());
    std::atexit([] {
        std::error_code atExit;
        std::filesystem::remove_all(fnd::Sandbox::home(), atExit);
    });
}

// A folder in a sandbox of the target's own in memory, with the log silent: where a target that writes its input
// as a file on every input keeps it.
inline std::filesystem::path quietFolder(const char* name, const char* folder) {
    useOwnSandbox(name, true);
    fnd::Log::setSink([](const fnd::LogLine&) {});
    return std::filesystem::path(fnd::Sandbox::home()) / folder;
}

// A file's whole content; empty when it cannot be read.
inline std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empties the folder (made when missing) and writes the input into it as the one file `name`: each input meets
// a folder with nothing of the inputs before it.
inline void writeAlone(const std::filesystem::path& folder, const std::string& name, std::string_view input) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << input;
}

}  // namespace fuzz_sandbox
