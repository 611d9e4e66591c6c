#pragma once
// The application's sandbox: home with Documents, Library, Library/Caches, Library/Preferences and tmp
// under one root directory (set by the application at start-up, a fresh temporary directory per test).
// The directory accessors create the directory when it is missing.
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/Bytes.h"

namespace fnd {

class Sandbox {
public:
    static void setRoot(std::string root);
    static std::string home();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string tmp();

    // Writes a whole file atomically: into a temporary file beside it, flushed to disk, then renamed over
    // the target, so a reader sees the old or the new content and never a torn one. Creates missing parent
    // directories. False on any failure (the old content is then untouched).
    static bool writeFile(const std::string& path, ByteView data);
    // Whether a whole-file write waits for its data to reach the disk before the rename (writeFile, the
    // property lists, the keychain). On in the application; a test's sandbox, removed at the test's end and
    // never outlived by a power cut, turns it off: the rename alone gives readers the old or the new content.
    static void setSyncsToDisk(bool syncs);
    static bool syncsToDisk();
    // fsync when the writes sync to disk; true otherwise.
    static bool syncFile(int fd);
    // The whole content of a regular file; nothing when it is missing or unreadable.
    static std::optional<Bytes> readFile(const std::string& path);
    // Moves a file that does not read out of the way, kept as it is for inspection: to <path>.unreadable or, when
    // that name is taken, to the first free <path>.unreadable.<n> counting from `firstNumber`; never over a file
    // set aside before. The name it now has; nothing when it could not be moved (why in `error`).
    static std::optional<std::string> setAside(const std::string& path, int firstNumber, std::error_code& error);
};

}  // namespace fnd
