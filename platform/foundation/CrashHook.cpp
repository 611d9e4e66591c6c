/*
 * Turns an uncaught exception into a report before the process ends. install stores the callback
 * and hooks std::terminate; when the runtime terminates, onTerminate builds a report from the
 * current exception, hands it to the callback, then goes on to the previous handler or abort. The
 * mutex guards the callback and the saved handler, while the atomic flag admits one reporting
 * thread.
 */
#include "platform/foundation/CrashHook.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>

namespace fnd {

namespace {

std::mutex g_mutex;
CrashHook::Handler g_handler;
std::terminate_handler g_previous = nullptr;
bool g_installed = false;
std::atomic<bool> g_reporting{false};

std::string demangle(const char* mangled) {
    if (!mangled) return "unknown";
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

}  // namespace

void CrashHook::install(Handler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
    // Saving the handler on a second call would record onTerminate as its own predecessor and lose
    // the real one.
    if (!g_installed) {
        g_previous = std::set_terminate(&CrashHook::onTerminate);
        g_installed = true;
    }
}

std::vector<std::string> CrashHook::callStack(int skipFrames) {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    std::vector<std::string> out;
    char** symbols = ::backtrace_symbols(frames, count);
    // Frame 0 is this function itself.
    for (int i = 1 + (skipFrames > 0 ? skipFrames : 0); i < count; ++i) {
        out.push_back(symbols && symbols[i] ? symbols[i] : "?");
    }
    // backtrace_symbols returns one block holding both pointers and texts, so a single free
    // releases it.
    std::free(symbols);
    return out;
}

CrashReport CrashHook::reportFor(std::exception_ptr error) {
    CrashReport report;
    if (!error) {
        report.name = "std::terminate";
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            report.name = demangle(typeid(e).name());
            report.reason = e.what();
        } catch (...) {
            report.name = demangle(abi::__cxa_current_exception_type()
                                       ? abi::__cxa_current_exception_type()->name()
                                       : nullptr);
        }
    }
    report.callStack = callStack(1);
    return report;
}

void CrashHook::onTerminate() {
    // A second failure while reporting (or on another thread at the same time) goes straight to the end.
    if (!g_reporting.exchange(true)) {
        Handler handler;
        std::terminate_handler previous;
        {
            // The lock ends before the callback runs, so a callback that calls install does not
            // deadlock.
            std::lock_guard lock(g_mutex);
            handler = g_handler;
            previous = g_previous;
        }
        if (handler) {
            try {
                handler(reportFor(std::current_exception()));
            } catch (...) {
            }
        }
        if (previous && previous != &CrashHook::onTerminate) previous();
    }
    std::abort();
}

}  // namespace fnd
