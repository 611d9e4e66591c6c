/*
 * Turns an uncaught exception into a JSON file. The handler runs on the crashing thread, hands a
 * copy of the report to a writer thread and waits until the writer is done or the time is up. The
 * writer masks digit runs, builds the dictionary, converts it and writes it under a path made from
 * the current time. The handler and the writer share the flag g_done and a semaphore made for each
 * crash.
 */
#include "common/ZkCatchException.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"

namespace {

// Set by the writer once the report is written (or could not be); cleared by the handler before the writer
// starts, so the signal can never be lost.
std::atomic<bool> g_done{false};

// Every run of 13 to 19 digits goes through the card-number mask: an exception's reason or a stack line
// must never carry a card number into a file.
std::string maskDigitRuns(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            out += text[i++];
            continue;
        }
        // end stops one past the run: in "no 123 x", i is 3 and end becomes 6. The run is passed
        // on whole and its length is not tested here.
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        out += fnd::maskCardNumber(std::string_view(text).substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace

std::shared_ptr<ZkCatchException> ZkCatchException::sharedZkCatchException() {
    return fnd::Shared<ZkCatchException>::instance();
}

void ZkCatchException::init() {
    fnd::CrashHook::install(&ZkCatchException::uncaughtExceptionHandler);
    // This creates the folder at start-up through folderPath; filePath goes through the same
    // function, so a folder removed later is made again.
    printAllCrashInfo();
}

void ZkCatchException::uncaughtExceptionHandler(const fnd::CrashReport& exception) {
    g_done.store(false);
    auto written = std::make_shared<fnd::Semaphore>(0);
    auto catcher = sharedZkCatchException();
    // The lambda holds its own copies of the report and the shared pointers, because the writer
    // may still be running when the handler has given up waiting and returned.
    fnd::Thread::detach("appCrash.writer", [catcher, exception, written] {
        catcher->saveExceptionJson(exception);
        // The flag is raised before the semaphore and the posted call, so whoever wakes through
        // either finds it already true.
        g_done.store(true);
        written->signal();
        fnd::performOnMainThread([catcher] { catcher->setDone(); });
    });
    const fnd::TimePoint deadline = fnd::Clock::now() + fnd::fromSeconds(kWriterWaitSeconds);
    // Blocking the main thread would hold up work posted to it, so there the loop is turned until
    // the flag is set; other threads can simply sleep on the semaphore.
    if (fnd::isMainThread()) {
        fnd::RunLoop::main().runUntil([] { return g_done.load(); }, deadline);
    } else {
        written->waitUntil(deadline);
    }
}

void ZkCatchException::saveExceptionJson(const fnd::CrashReport& exception) {
    fnd::Array stack;
    for (const auto& line : exception.callStack) stack.push_back(maskDigitRuns(line));
    fnd::Dictionary report;
    report.set("APP_NAME", fnd::Bundle::infoValue("CFBundleDisplayName").stringValue());
    report.set("APP_VERSION", fnd::Bundle::infoValue("CFBundleVersion").stringValue());
    report.set("Exception_DATE", fnd::DateFormatter("yyyy-MM-dd HH:mm:ss").format(fnd::Clock::date()));
    report.set("Exception_Thread", fnd::Thread::current().name());
    report.set("Exception_Name", exception.name);
    report.set("Exception_Reason", maskDigitRuns(exception.reason));
    report.set("Exception_CallStackSymbols", fnd::Value(std::move(stack)));
    const auto text = dic2Json(fnd::Value(std::move(report)));
    const auto path = filePath();
    // A failed conversion, a missing folder or a failed write ends quietly here. The writer then
    // still raises the flag, so the handler need not sit out the full wait.
    if (text && path) (void)fnd::Sandbox::writeFile(*path, fnd::view(*text));
}

std::optional<std::string> ZkCatchException::dic2Json(const fnd::Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    return fnd::Json::write(dictionary);
}

void ZkCatchException::printAllCrashInfo() {
    const auto folder = folderPath();
    if (!folder) return;
    std::error_code ec;
    // The error_code forms report file system errors without throwing, and the first error ends
    // the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(*folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    }
}

std::optional<std::string> ZkCatchException::folderPath() {
    const std::string path = fnd::Sandbox::home() + "/Library/appCrash/";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    // create_directories returns false when it created nothing, which includes a folder that
    // appeared since the check above; is_directory then settles whether the path can be used.
    if (std::filesystem::create_directories(path, ec) || std::filesystem::is_directory(path, ec)) return path;
    return std::nullopt;
}

std::optional<std::string> ZkCatchException::filePath() {
    const auto folder = folderPath();
    if (!folder) return std::nullopt;
    // The offset is fixed text and is right only because the formatter is set to UTC; change the
    // two together.
    return *folder + fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss", "UTC").format(fnd::Clock::date()) + " +0000";
}

void ZkCatchException::setDone() { g_done.store(true); }
