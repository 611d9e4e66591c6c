/*
 * Checks which log lines come through, what they look like and where they go. Lines reach either a
 * LogCapture, which collects them while it is in scope, or a sink set by the test; level and sink
 * are static settings of Log, shared by its callers. The last test checks the masking of card
 * numbers on plain strings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"

namespace {

using fnd::Log;
using fnd::LogCapture;
using fnd::LogLevel;

TEST(Log, DebugIsOffByDefaultAndLevelsFilter) {
    LogCapture capture;
    Log::debug("Reader", "hidden");
    Log::info("Reader", "INFO: open, ok");
    Log::error("Reader", "ERROR: read, timeout");
    ASSERT_EQ(capture.messages(), (std::vector<std::string>{"INFO: open, ok", "ERROR: read, timeout"}));
    EXPECT_EQ(capture.lines()[1].tag, "Reader");
    EXPECT_EQ(capture.lines()[1].text(), "ERROR [Reader] ERROR: read, timeout");

    capture.clear();
    // The minimum moves both ways: lowered to Debug it lets the debug line in, raised to Error it
    // drops a warning.
    Log::setMinimumLevel(LogLevel::Debug);
    Log::debug("Reader", "now shown");
    Log::setMinimumLevel(LogLevel::Error);
    Log::warning("Reader", "dropped");
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"now shown"});
    EXPECT_TRUE(capture.contains("shown"));
    EXPECT_FALSE(capture.contains("dropped"));
}

TEST(Log, SinkReceivesLinesWhenNothingCaptures) {
    std::vector<std::string> seen;
    Log::setSink([&](const fnd::LogLine& line) { seen.push_back(line.text()); });
    Log::warning("Net", "slow");
    {
        LogCapture capture;
        Log::warning("Net", "captured only");
        EXPECT_EQ(capture.messages().size(), 1u);
    }
    // The sink holds seen by reference, so it has to be gone before seen goes out of scope.
    Log::reset();
    EXPECT_EQ(seen, std::vector<std::string>{"WARNING [Net] slow"});
}

TEST(Log, MaskCardNumberKeepsFirstSixAndLastFour) {
    struct Case { const char* in; const char* out; };
    // Between 13 and 19 digits the middle is starred, so 19 digits give 6 + 9 stars + 4; other
    // input comes back unchanged.
    const Case cases[] = {
        {"6222021234567890123", "622202*********0123"},  // 19 digits
        {"4111111111111111", "411111******1111"},        // 16 digits
        {"4222222222222", "422222***2222"},              // 13 digits
        {"422222222222", "422222222222"},                // 12 digits: not a card number
        {"62220212345678901234", "62220212345678901234"},  // 20 digits
        {"4111 1111 1111 1111", "4111 1111 1111 1111"},  // not digits only
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::maskCardNumber(c.in), c.out) << c.in;
}

}  // namespace
