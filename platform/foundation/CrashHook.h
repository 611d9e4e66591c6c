#pragma once
// The process-wide last chance for an exception nobody caught: installed as the std::terminate handler, it
// gives the registered callback the exception's type name, its reason (what()) and the call stack, so that
// the application's crash catcher can write a report before the process ends.
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace fnd {

struct CrashReport {
    std::string name;    // demangled type name of the exception, "std::terminate" when there is none
    std::string reason;  // what() of a std::exception, else empty
    std::vector<std::string> callStack;  // one symbolised frame per entry, innermost first
};

class CrashHook {
public:
    using Handler = std::function<void(const CrashReport&)>;

    // Installs the terminate handler (once) and sets the callback; an empty callback keeps the handler
    // installed but reports to nobody. After the callback the previous terminate handler ends the process.
    static void install(Handler handler);

    // The report for an exception, with the current call stack.
    static CrashReport reportFor(std::exception_ptr error);
    static std::vector<std::string> callStack(int skipFrames = 0);

    // The terminate handler itself: reports the current exception, then ends the process.
    [[noreturn]] static void onTerminate();
};

}  // namespace fnd
