#pragma once
// The one log sink of the process: debug printing with a level and a tag, written to standard error in the
// application and capturable in tests. Debug lines are dropped unless the debug level is switched on.
// Card numbers must go through maskCardNumber before they are logged.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string tag;
    std::string message;

    // "LEVEL [tag] message", as the default sink prints it.
    std::string text() const;
};

class Log {
public:
    static void write(LogLevel level, std::string_view tag, std::string_view message);
    static void debug(std::string_view tag, std::string_view message) { write(LogLevel::Debug, tag, message); }
    static void info(std::string_view tag, std::string_view message) { write(LogLevel::Info, tag, message); }
    static void warning(std::string_view tag, std::string_view message) { write(LogLevel::Warning, tag, message); }
    static void error(std::string_view tag, std::string_view message) { write(LogLevel::Error, tag, message); }

    // Lines below this level are dropped (Info unless changed).
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    static bool enabled(LogLevel level);

    // Replaces the output (standard error by default); an empty function restores the default.
    static void setSink(std::function<void(const LogLine&)> sink);

    // Back to the start-up state: Info level, default sink. Active captures stay attached.
    static void reset();
};

// Records every line that passes the level filter while it exists; while any capture is active the lines go
// only to the captures, keeping test output quiet. Safe to use from several threads.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // The message texts only, in order.
    std::vector<std::string> messages() const;
    // True when some recorded message contains the text.
    bool contains(std::string_view text) const;
    void clear();

private:
    friend class Log;
    void record(const LogLine& line);
    std::vector<LogLine> lines_;
};

// A card number of 13 to 19 digits with all but its first 6 and last 4 digits replaced by '*'; any other
// text is returned unchanged.
std::string maskCardNumber(std::string_view cardNumber);

}  // namespace fnd
