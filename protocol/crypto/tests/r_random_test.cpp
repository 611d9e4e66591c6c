#include "protocol/crypto/r_random.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>

#include "platform/foundation/Bytes.h"

using namespace rsaunit;

namespace {

using Block = std::array<uint8_t, 16>;

Block opensslMd5(const uint8_t* data, size_t length) {
    Block out{};
    unsigned int n = 0;
    EVP_Digest(data, length, out.data(), &n, EVP_md5(), nullptr);
    return out;
}

// A generator that is fully seeded and holds exactly the given state.
RandomState seededWithState(const Block& state) {
    RandomState rs;
    R_RandomInit(&rs);
    rs.bytesNeeded = 0;
    std::memcpy(rs.state, state.data(), 16);
    return rs;
}

Block draw16(RandomState& rs) {
    Block out{};
    EXPECT_EQ(R_GenerateBytes(out.data(), out.size(), &rs), 0);
    return out;
}

TEST(RRandom, NeedsAllSeedBytesBeforeGivingOutput) {
    RandomState rs;
    R_RandomInit(&rs);
    unsigned needed = 0;
    R_GetRandomBytesNeeded(&needed, &rs);
    EXPECT_EQ(needed, 256u);

    const uint8_t seed = 0x5A;
    for (int i = 0; i < 255; ++i) R_RandomUpdate(&rs, &seed, 1);
    uint8_t out[4];
    EXPECT_EQ(R_GenerateBytes(out, sizeof out, &rs), RE_NEED_RANDOM);
    R_GetRandomBytesNeeded(&needed, &rs);
    EXPECT_EQ(needed, 1u);

    // A block longer than what is still needed brings the count to zero, not below.
    const uint8_t big[8] = {};
    R_RandomUpdate(&rs, big, sizeof big);
    R_GetRandomBytesNeeded(&needed, &rs);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(R_GenerateBytes(out, sizeof out, &rs), 0);
}

TEST(RRandom, UpdateAddsTheDigestAsA128BitBigEndianNumber) {
    RandomState rs;
    R_RandomInit(&rs);
    // From a state of FF..FF 00, adding MD5 of the block must carry from the last byte to the first.
    Block start;
    start.fill(0xFF);
    start[15] = 0x00;
    std::memcpy(rs.state, start.data(), 16);
    const uint8_t block[3] = {'a', 'b', 'c'};
    R_RandomUpdate(&rs, block, sizeof block);

    const Block digest = opensslMd5(block, sizeof block);
    Block expected{};
    unsigned carry = 0;
    for (int i = 15; i >= 0; --i) {
        carry += unsigned(start[i]) + digest[i];
        expected[i] = uint8_t(carry);
        carry >>= 8;
    }
    EXPECT_EQ(fnd::toHex(rs.state), fnd::toHex(expected));
}

TEST(RRandom, OutputIsTheDigestOfTheStateAndTheStateStepsWithoutCarry) {
    // The step moves from the last byte towards the first and stops after the first byte that was not
    // zero before its increase.
    struct Case {
        const char* name;
        Block before, after;
    };
    auto tail = [](uint8_t a, uint8_t b) {
        Block s;
        s.fill(0x11);
        s[14] = a;
        s[15] = b;
        return s;
    };
    Block allZero{}, allOne;
    allOne.fill(0x01);
    const Case kCases[] = {
        {"ends 05 00", tail(0x05, 0x00), tail(0x06, 0x01)},
        {"ends 00 FF", tail(0x00, 0xFF), tail(0x00, 0x00)},
        {"ends 12 34", tail(0x12, 0x34), tail(0x12, 0x35)},
        {"all zero", allZero, allOne},
    };
    for (const auto& c : kCases) {
        RandomState rs = seededWithState(c.before);
        EXPECT_EQ(fnd::toHex(draw16(rs)), fnd::toHex(opensslMd5(c.before.data(), 16))) << c.name;
        EXPECT_EQ(fnd::toHex(rs.state), fnd::toHex(c.after)) << c.name;
        EXPECT_EQ(fnd::toHex(draw16(rs)), fnd::toHex(opensslMd5(c.after.data(), 16))) << c.name;
    }
}

TEST(RRandom, DrawingInPiecesGivesTheSameStream) {
    Block state;
    for (int i = 0; i < 16; ++i) state[i] = uint8_t(i * 37);
    RandomState whole = seededWithState(state), pieces = seededWithState(state);

    uint8_t expected[100], got[100];
    ASSERT_EQ(R_GenerateBytes(expected, sizeof expected, &whole), 0);
    size_t at = 0;
    for (size_t n : {1, 15, 1, 16, 17, 0, 50}) {
        ASSERT_EQ(R_GenerateBytes(got + at, n, &pieces), 0);
        at += n;
    }
    ASSERT_EQ(at, sizeof got);
    EXPECT_EQ(0, std::memcmp(expected, got, sizeof got));
}

}  // namespace
