#include "platform/ui/ShellHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Entries with every byte that must be escaped, and of the lengths around a reader's buffer, come back as they
// went in; the file keeps the newest entries within its count and its size.
TEST(ShellHistory, EntriesComeBackAsTheyWentIn) {
    const std::vector<std::string> entries = {
        "say 1",
        "type 姓名=小明",
        "a\\b\nc\rd\te\x01\x7f" "f",
        "say \\x41 is not an escape here",
        std::string(1023, 'a'),
        std::string(1024, 'b'),
        std::string(1025, 'c'),
        std::string(2048, 'd'),
        std::string(ShellHistory::kEntryBytes, '\x02'),  // the longest, every byte escaped
    };
    const std::string content = ShellHistory::format(entries, 500);
    EXPECT_EQ(content.rfind(std::string(ShellHistory::kHeader) + "\n", 0), 0u);
    EXPECT_EQ(content.find("a\\\\b\\nc\\rd\\te\\x01\\x7ff\n"), content.find("\na\\") + 1);
    const auto back = ShellHistory::parse(content, 500);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, entries);

    // Beyond the count, the size, or an entry's length: the newest that fit; an entry too long is left out.
    std::vector<std::string> many;
    for (int n = 0; n < 600; ++n) many.push_back("say " + std::to_string(n));
    many.push_back(std::string(ShellHistory::kEntryBytes + 1, 'x'));
    auto kept = ShellHistory::parse(ShellHistory::format(many, 500), 500);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 500u);
    EXPECT_EQ(kept->front(), "say 100");
    EXPECT_EQ(kept->back(), "say 599");
    std::vector<std::string> large(200, std::string(ShellHistory::kEntryBytes, 'y'));
    large.back() = "newest";
    const std::string bounded = ShellHistory::format(large, 500);
    EXPECT_LE(bounded.size(), ShellHistory::kFileBytes);
    kept = ShellHistory::parse(bounded, 500);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->back(), "newest");
    // The newest line and as many of the large ones as the rest of the file holds.
    EXPECT_EQ(kept->size(), 1 + (ShellHistory::kFileBytes - (ShellHistory::kHeader.size() + 1) - std::string("newest\n").size()) /
                                    (ShellHistory::kEntryBytes + 1));
}

// A file that breaks a rule does not read at all.
TEST(ShellHistory, AFileThatBreaksARuleDoesNotRead) {
    const std::string header = std::string(ShellHistory::kHeader) + "\n";
    struct Case {
        const char* what;
        std::string content;
        bool reads;
    };
    const Case kCases[] = {
        {"just the first line", header, true},
        {"without the last line's end", header + "say 1", true},
        {"empty", "", false},
        {"another first line", "_HiStOrY_V2_\nsay 1\n", false},
        {"a raw control byte", header + "say\x01" "1\n", false},
        {"a NUL", header + std::string("say\0" "1\n", 6), false},
        {"a carriage return", header + "say 1\r\n", false},
        {"not UTF-8", header + "say \xff\xfe\n", false},
        {"an escape cut short", header + "say \\x4\n", false},
        {"an escape at the end", header + "say \\\n", false},
        {"an unknown escape", header + "say \\q\n", false},
        {"an escape that is no hexadecimal", header + "say \\xzz\n", false},
        {"an escaped byte that is not UTF-8", header + "say \\xff\n", false},
        {"an empty entry", header + "say 1\n\nsay 2\n", false},
        {"an entry beyond its bound", header + std::string(ShellHistory::kEntryBytes + 1, 'x') + "\n", false},
        {"a line beyond its bound", header + std::string(ShellHistory::kLineBytes + 1, 'x') + "\n", false},
        {"a line of 100,000 bytes", header + std::string(100000, 'x') + "\n", false},
        {"too many entries", header + [] {
             std::string lines;
             for (int n = 0; n < 501; ++n) lines += "say " + std::to_string(n) + "\n";
             return lines;
         }(), false},
        {"too large", header + std::string(ShellHistory::kFileBytes, 'x'), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShellHistory::parse(c.content, 500).has_value(), c.reads);
    }
}

}  // namespace
}  // namespace ui
