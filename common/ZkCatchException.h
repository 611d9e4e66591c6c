#pragma once
// Records exceptions that nothing caught: one small JSON report per crash, written into
// "<home>/Library/appCrash/" under the UTC time of writing, before the process ends. The reports stay on
// the device; nothing reads or sends them.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/CrashHook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ZkCatchException : public fnd::Object {
public:
    // The shared instance; the first call installs the handler and makes sure the report folder exists.
    static std::shared_ptr<ZkCatchException> sharedZkCatchException();

    // The handler: starts the writer thread and waits for its report (a bounded wait; the main loop keeps
    // turning when the main thread crashed).
    static void uncaughtExceptionHandler(const fnd::CrashReport& exception);
    // Builds and writes the report; runs on the writer thread.
    void saveExceptionJson(const fnd::CrashReport& exception);
    // Compact JSON, or nothing when the value cannot be written as JSON.
    static std::optional<std::string> dic2Json(const fnd::Value& dictionary);
    // Makes the folder when it is missing and walks its entries; reads and changes nothing in them.
    void printAllCrashInfo();
    // "<home>/Library/appCrash/", made when missing; nothing when it cannot be made.
    std::optional<std::string> folderPath();
    // The folder plus the current UTC time "yyyy-MM-dd HH:mm:ss +0000"; nothing without a folder.
    std::optional<std::string> filePath();
    void setDone();

    // The longest the handler waits for the writer.
    static constexpr double kWriterWaitSeconds = 5.0;

protected:
    void init() override;
};
