/*
 * Checks the random generator: a seed fixes its sequence, draws keep to their range, and the
 * shared generator starts each test from a known seed. Expected numbers are exact, so a change of
 * algorithm or seeding shows up here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/foundation/Random.h"

namespace {

TEST(Random, SeedGivesAFixedSequence) {
    // xoshiro256** seeded through splitmix64 (computed independently).
    struct Case { uint64_t seed; uint64_t first[3]; };
    const Case cases[] = {
        {0, {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull}},
        {42, {0x15780b2e0c2ec716ull, 0x6104d9866d113a7eull, 0xae17533239e499a1ull}},
    };
    for (const auto& c : cases) {
        fnd::Random r(c.seed);
        for (uint64_t expected : c.first) EXPECT_EQ(r.next64(), expected) << c.seed;
        // Three numbers have been drawn by now, so getting the first one again shows that the
        // state was really set back.
        r.seed(c.seed);
        EXPECT_EQ(r.next64(), c.first[0]) << "reseeding restarts the sequence";
    }
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
    fnd::Random r(7);
    std::map<int64_t, int> counts;
    for (int i = 0; i < 6000; ++i) {
        int64_t v = r.between(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        ++counts[v];
    }
    EXPECT_EQ(counts.size(), 6u);
    // 6000 draws over the six values from -2 to 3; the fixed seed keeps the counts the same on
    // each run.
    for (auto& [value, n] : counts) EXPECT_GT(n, 800) << value;  // about 1000 each

    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        uint32_t v = r.uniform(10);
        ASSERT_LT(v, 10u);
        seen.insert(v);
        double d = r.unit();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(r.uniform(0), 0u);
    EXPECT_EQ(r.uniform(1), 0u);
    EXPECT_EQ(r.between(5, 5), 5);
    // With the bounds reversed the first one is returned.
    EXPECT_EQ(r.between(5, 1), 5);
    r.between(INT64_MIN, INT64_MAX);  // the full range must not overflow
}

TEST(Random, SharedGeneratorIsReseededForEveryTest) {
    fnd::Random expected(0x5EEDull);
    // This has to be the test's first draw from the shared generator.
    EXPECT_EQ(fnd::Random::shared().next64(), expected.next64());
    fnd::Random::shared().next64();  // the next test starts from the seed again
}

}  // namespace
