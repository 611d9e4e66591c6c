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

    // Writes a whole file or nothing, by PlainFile::write, creating missing parent directories; false on any
    // failure (the old content is then untouched), said in one line of the log.
    static bool writeFile(const std::string& path, ByteView data);
    // The whole content of a plain file, by PlainFile::read; nothing when it is missing or refused (a link, a
    // pipe, a directory: said in one line of the log).
    static std::optional<Bytes> readFile(const std::string& path);
    // Moves a file that does not read out of the way, kept as it is for inspection: to <path>.unreadable or, when
    // that name is taken, to the first free <path>.unreadable.<n> counting from `firstNumber`; never over a file
    // set aside before. The name it now has; nothing when it could not be moved (why in `error`).
    static std::optional<std::string> setAside(const std::string& path, int firstNumber, std::error_code& error);
};

}  // namespace fnd
