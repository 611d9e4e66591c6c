// The shuffle's distribution: every order of three elements about equally often from the seeded generator.
#include "protocol/ArrayShuffling.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ArrayShuffling, EveryOrderIsAboutEquallyLikely) {
    const fnd::Array keys{fnd::Value("a"), fnd::Value("b"), fnd::Value("c")};
    std::map<std::string, int> seen;
    constexpr int kDraws = 6000;
    for (int i = 0; i < kDraws; ++i) {
        std::string order;
        for (const auto& v : ArrayShuffling::shuffledArray(keys)) order += v.stringValue();
        ++seen[order];
    }
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen) {
        SCOPED_TRACE(order);
        EXPECT_GT(count, kDraws / 6 * 8 / 10);
        EXPECT_LT(count, kDraws / 6 * 12 / 10);
    }
}

}  // namespace
