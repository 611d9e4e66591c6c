/*
 * Filters log lines by level and routes each to the active captures, the installed sink or
 * standard error. One process-wide state, guarded by one mutex, holds the level, the sink and the
 * list of captures. A LogCapture enters that list when constructed and leaves it when destroyed,
 * and its recorded lines are guarded by the same mutex.
 */
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace fnd {

namespace {

struct LogState {
    std::mutex mutex;
    LogLevel minimum = LogLevel::Info;
    std::function<void(const LogLine&)> sink;
    // Not owned. The pointers stay valid because a capture takes itself out, under the mutex, in
    // its destructor.
    std::vector<LogCapture*> captures;
};

// Never destroyed: objects torn down at exit may still log.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
    }
    return "?";
}

void writeToStandardError(const LogLine& line) {
    std::string text = line.text();
    text.push_back('\n');
    // Text and line break go out in one call, which stdio performs under the stream's lock, so
    // lines from several threads do not mix.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string LogLine::text() const {
    std::string out = levelName(level);
    out += " [";
    out += tag;
    out += "] ";
    out += message;
    return out;
}

void Log::write(LogLevel level, std::string_view tag, std::string_view message) {
    auto& s = state();
    LogLine line{level, std::string(tag), std::string(message)};
    std::function<void(const LogLine&)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (level < s.minimum) return;
        if (!s.captures.empty()) {
            // Recording happens under the lock, so no capture can be destroyed halfway through. It
            // must not log itself, as the mutex is not recursive.
            for (LogCapture* capture : s.captures) capture->record(line);
            return;
        }
        // A copy, so a setSink on another thread cannot destroy the function while it runs.
        sink = s.sink;
    }
    // The sink runs outside the lock so that it may itself log or take other locks.
    if (sink) {
        sink(line);
    } else {
        writeToStandardError(line);
    }
}

void Log::setMinimumLevel(LogLevel level) {
    std::lock_guard lock(state().mutex);
    state().minimum = level;
}

LogLevel Log::minimumLevel() {
    std::lock_guard lock(state().mutex);
    return state().minimum;
}

// Relies on the enumerators standing in rising order of severity, Debug lowest.
bool Log::enabled(LogLevel level) { return level >= minimumLevel(); }

void Log::setSink(std::function<void(const LogLine&)> sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void Log::reset() {
    std::lock_guard lock(state().mutex);
    state().minimum = LogLevel::Info;
    state().sink = nullptr;
}

LogCapture::LogCapture() {
    std::lock_guard lock(state().mutex);
    state().captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(state().mutex);
    auto& captures = state().captures;
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

// Called with the log state locked.
void LogCapture::record(const LogLine& line) { lines_.push_back(line); }

std::vector<LogLine> LogCapture::lines() const {
    // Log::write may be appending on another thread, so the readers lock too and hand out copies,
    // not references.
    std::lock_guard lock(state().mutex);
    return lines_;
}

std::vector<std::string> LogCapture::messages() const {
    std::lock_guard lock(state().mutex);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& line : lines_) out.push_back(line.message);
    return out;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(state().mutex);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& line) { return line.message.find(text) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard lock(state().mutex);
    lines_.clear();
}

std::string maskCardNumber(std::string_view cardNumber) {
    // Also true for empty text, which the length check then returns unchanged.
    const bool allDigits = std::all_of(cardNumber.begin(), cardNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits || cardNumber.size() < 13 || cardNumber.size() > 19) return std::string(cardNumber);
    std::string out(cardNumber);
    // The minimum of 13 digits leaves at least three to hide. 1234567890123456 becomes
    // 123456******3456, with the length kept.
    std::fill(out.begin() + 6, out.end() - 4, '*');
    return out;
}

}  // namespace fnd
