/*
 * Checks what a crash report says about an exception, and that an installed callback sees the
 * report before the process dies. The first test builds reports straight from exception pointers;
 * the death test lets an exception escape and matches what the callback printed to stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "platform/foundation/CrashHook.h"

namespace {

using fnd::CrashHook;

struct ReaderFault {
    int code;
};

// Derives from a standard exception so that the report has to name the thrown type and not its
// base.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(CrashHook, ReportsNameReasonAndStack) {
    struct Case { std::exception_ptr error; const char* name; const char* reason; };
    const Case cases[] = {
        {std::make_exception_ptr(std::out_of_range("index 3 beyond 2")), "std::out_of_range", "index 3 beyond 2"},
        {std::make_exception_ptr(ProtocolError("bad reply")), "(anonymous namespace)::ProtocolError", "bad reply"},
        {std::make_exception_ptr(ReaderFault{7}), "(anonymous namespace)::ReaderFault", ""},
        {std::make_exception_ptr(42), "int", ""},
        {nullptr, "std::terminate", ""},
    };
    for (const auto& c : cases) {
        auto report = CrashHook::reportFor(c.error);
        EXPECT_EQ(report.name, c.name);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_FALSE(report.callStack.empty()) << c.name;
    }
}

[[noreturn]] void failDeepInside() { throw std::logic_error("inconsistent order state"); }

// An exception leaving a noexcept function ends in std::terminate, so no handler further up can
// catch it.
void escapeThroughNoexcept() noexcept { failDeepInside(); }

TEST(CrashHookDeathTest, UncaughtExceptionReachesTheCallbackBeforeTheProcessEnds) {
    // The block runs in a child process, so the hook it installs does not stay behind for later
    // tests.
    EXPECT_DEATH(
        {
            CrashHook::install([](const fnd::CrashReport& report) {
                std::fprintf(stderr, "CRASH %s: %s (%zu frames)\n", report.name.c_str(), report.reason.c_str(),
                             report.callStack.size());
            });
            escapeThroughNoexcept();
        },
        "CRASH std::logic_error: inconsistent order state \\([1-9][0-9]* frames\\)");
}

}  // namespace
