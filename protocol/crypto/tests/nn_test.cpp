/*
 * Checks the multi-digit arithmetic, mainly by repeating an operation with OpenSSL's BIGNUM and
 * comparing the results. Numbers are vectors of 32-bit digits, least significant first. Operands
 * makes pseudo-random inputs, toBn and fromBn carry them across through big-endian bytes, and
 * sameNumber compares values. Because toBn and fromBn rely on NN_Encode and NN_Decode, a failure
 * in those two would show up in many tests, so the last test checks them against fixed bytes.
 */
#include "protocol/crypto/nn.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace rsaunit;

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// A number as OpenSSL sees it, for comparing against its BIGNUM arithmetic.
Bn toBn(const std::vector<NN_DIGIT>& x) {
    // The extra byte keeps the buffer non-empty and becomes a leading zero, which BN_bin2bn
    // ignores.
    std::vector<uint8_t> bytes(x.size() * 4 + 1);
    NN_Encode(bytes.data(), bytes.size(), x.data(), unsigned(x.size()));
    return Bn(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr));
}

std::vector<NN_DIGIT> fromBn(const BIGNUM* b, unsigned digits) {
    // For zero, BN_num_bytes is 0, so NN_Decode gets no bytes and x must come back as all zero
    // digits.
    std::vector<uint8_t> bytes(size_t(BN_num_bytes(b)));
    BN_bn2bin(b, bytes.data());
    std::vector<NN_DIGIT> x(digits);
    NN_Decode(x.data(), digits, bytes.data(), bytes.size());
    return x;
}

bool sameNumber(const std::vector<NN_DIGIT>& x, const BIGNUM* expected) {
    Bn got = toBn(x);
    return BN_cmp(got.get(), expected) == 0;
}

// Random operands that favour the digit patterns long division gets wrong: all-ones digits, a top digit
// of all ones, a lone top bit, zero digits and short numbers.
class Operands {
public:
    explicit Operands(uint32_t seed) : rng_(seed) {}

    // Digits from significant upwards stay zero, and the digit just below them is forced to be
    // non-zero, so the number has exactly that many significant digits. With significant 0 the
    // result is zero.
    std::vector<NN_DIGIT> number(unsigned digits, unsigned significant) {
        std::vector<NN_DIGIT> x(digits, 0);
        for (unsigned i = 0; i < significant; ++i) x[i] = digit();
        if (significant > 0) {
            switch (rng_() % 5) {
                case 0: x[significant - 1] = MAX_NN_DIGIT; break;
                case 1: x[significant - 1] = 0x80000000u; break;
                case 2: x[significant - 1] = 1; break;
                default: if (x[significant - 1] == 0) x[significant - 1] = 1; break;
            }
        }
        return x;
    }
    unsigned upTo(unsigned n) { return unsigned(rng_() % (n + 1)); }

private:
    NN_DIGIT digit() {
        switch (rng_() % 6) {
            case 0: return 0;
            case 1: return MAX_NN_DIGIT;
            default: return NN_DIGIT(rng_());
        }
    }
    std::mt19937 rng_;
};

class NnOracle : public ::testing::Test {
protected:
    std::unique_ptr<BN_CTX, CtxFree> ctx{BN_CTX_new()};
    // The seed is fixed and GoogleTest builds a new fixture for each test, so a test draws the
    // same operands on each run and a reported round number can be reproduced.
    Operands gen{20261212};
};

TEST_F(NnOracle, MultMatchesBignum) {
    for (int round = 0; round < 400; ++round) {
        const unsigned digits = 1 + gen.upTo(MAX_NN_DIGITS - 1);
        auto x = gen.number(digits, gen.upTo(digits));
        auto y = gen.number(digits, gen.upTo(digits));
        std::vector<NN_DIGIT> r(2 * digits);
        NN_Mult(r.data(), x.data(), y.data(), digits);

        Bn expected(BN_new());
        // The temporaries from toBn live until the end of the full expression, so the raw pointers
        // stay valid during the call.
        BN_mul(expected.get(), toBn(x).get(), toBn(y).get(), ctx.get());
        ASSERT_TRUE(sameNumber(r, expected.get())) << "round " << round;
    }
}

TEST_F(NnOracle, DivMatchesBignumIncludingTopDigitAllOnes) {
    for (int round = 0; round < 1500; ++round) {
        const unsigned xDigits = 1 + gen.upTo(2 * MAX_NN_DIGITS - 1);
        const unsigned yDigits = 1 + gen.upTo(MAX_NN_DIGITS - 1);
        auto x = gen.number(xDigits, gen.upTo(xDigits));
        // At least one significant digit keeps the divisor non-zero; division by zero has its own
        // test.
        auto y = gen.number(yDigits, 1 + gen.upTo(yDigits - 1));
        // The fill pattern exposes digits that NN_Div fails to write: with a short dividend the
        // upper quotient digits must be set to zero.
        std::vector<NN_DIGIT> q(xDigits, 0xA5A5A5A5u), r(yDigits, 0xA5A5A5A5u);
        NN_Div(q.data(), r.data(), x.data(), xDigits, y.data(), yDigits);

        Bn eq(BN_new()), er(BN_new());
        BN_div(eq.get(), er.get(), toBn(x).get(), toBn(y).get(), ctx.get());
        ASSERT_TRUE(sameNumber(q, eq.get())) << "quotient, round " << round;
        ASSERT_TRUE(sameNumber(r, er.get())) << "remainder, round " << round;
    }
}

TEST_F(NnOracle, DivEdgeOperands) {
    struct Case {
        const char* name;
        std::vector<NN_DIGIT> x, y;
    };
    // Digits are written lowest first. {100, 0} by {7, 0} gives quotient 14 and remainder 2. The
    // lone top bits are 2^127 and 2^63, giving quotient 2^64, which is digit 2 set to 1. In the
    // last case the dividend is 2^64 - 2 and the divisor 2^64 - 1, so the quotient is 0 and the
    // dividend itself is the remainder.
    const Case kCases[] = {
        {"zero dividend", {0, 0, 0}, {7, 0}},
        {"one-digit operands", {100, 0}, {7, 0}},
        {"divisor larger than dividend", {5, 0, 0}, {0, 0, 1}},
        {"equal operands", {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},
        {"divisor top digit all ones", {1, 2, 3, 0xFFFFFFFE}, {0x12345678, 0xFFFFFFFF}},
        {"dividend all ones, divisor 1", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 0}},
        {"divisor with a lone top bit", {0, 0, 0, 0x80000000}, {0, 0x80000000}},
        {"remainder one below divisor", {0xFFFFFFFE, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& c : kCases) {
        const unsigned xDigits = unsigned(c.x.size()), yDigits = unsigned(c.y.size());
        std::vector<NN_DIGIT> q(xDigits), r(yDigits);
        NN_Div(q.data(), r.data(), c.x.data(), xDigits, c.y.data(), yDigits);
        Bn eq(BN_new()), er(BN_new());
        BN_div(eq.get(), er.get(), toBn(c.x).get(), toBn(c.y).get(), ctx.get());
        EXPECT_TRUE(sameNumber(q, eq.get())) << c.name;
        EXPECT_TRUE(sameNumber(r, er.get())) << c.name;
    }
}

TEST_F(NnOracle, DivByZeroLeavesResultsUntouched) {
    std::vector<NN_DIGIT> x{1, 2, 3}, y{0, 0}, q{9, 9, 9}, r{8, 8};
    NN_Div(q.data(), r.data(), x.data(), 3, y.data(), 2);
    EXPECT_EQ(q, (std::vector<NN_DIGIT>{9, 9, 9}));
    EXPECT_EQ(r, (std::vector<NN_DIGIT>{8, 8}));
}

TEST_F(NnOracle, ModMultAndModExpMatchBignum) {
    for (int round = 0; round < 120; ++round) {
        const unsigned digits = 1 + gen.upTo(MAX_NN_DIGITS - 1);
        auto m = gen.number(digits, digits);
        // A one-digit modulus may come out as 1, for which every residue is 0; it is replaced by
        // 3.
        if (digits == 1 && m[0] < 2) m[0] = 3;
        Bn bm = toBn(m);
        // Operands below the modulus, as the RSA code passes them.
        Bn bx(BN_new()), by(BN_new());
        BN_mod(bx.get(), toBn(gen.number(digits, digits)).get(), bm.get(), ctx.get());
        BN_mod(by.get(), toBn(gen.number(digits, digits)).get(), bm.get(), ctx.get());
        auto x = fromBn(bx.get(), digits), y = fromBn(by.get(), digits);

        std::vector<NN_DIGIT> r(digits);
        NN_ModMult(r.data(), x.data(), y.data(), m.data(), digits);
        Bn expected(BN_new());
        BN_mod_mul(expected.get(), bx.get(), by.get(), bm.get(), ctx.get());
        ASSERT_TRUE(sameNumber(r, expected.get())) << "ModMult round " << round;

        // Mostly short exponents (65537 among them), a few of full length.
        const unsigned eDigits = round % 10 == 0 ? digits : 1 + gen.upTo(1);
        // With no significant digits the exponent is zero, and the expected power is 1.
        auto e = gen.number(eDigits, gen.upTo(eDigits));
        // The vector is cut to one digit here, whatever eDigits was, so the call below takes its
        // length from e.size().
        if (round % 3 == 0) e.assign({65537});
        NN_ModExp(r.data(), x.data(), e.data(), unsigned(e.size()), m.data(), digits);
        BN_mod_exp(expected.get(), bx.get(), toBn(e).get(), bm.get(), ctx.get());
        ASSERT_TRUE(sameNumber(r, expected.get())) << "ModExp round " << round;
    }
}

TEST_F(NnOracle, SubAndCmpMatchBignum) {
    for (int round = 0; round < 300; ++round) {
        const unsigned digits = 1 + gen.upTo(MAX_NN_DIGITS - 1);
        auto x = gen.number(digits, gen.upTo(digits));
        auto y = gen.number(digits, gen.upTo(digits));
        Bn bx = toBn(x), by = toBn(y);
        // Equality with BN_cmp requires NN_Cmp to return exactly -1, 0 or 1, not just a value of
        // the right sign.
        ASSERT_EQ(NN_Cmp(x.data(), y.data(), digits), BN_cmp(bx.get(), by.get()));

        std::vector<NN_DIGIT> r(digits);
        // With one digit, 3 - 5 gives 0xFFFFFFFE and borrow 1, that is -2 + 2^32.
        const NN_DIGIT borrow = NN_Sub(r.data(), x.data(), y.data(), digits);
        ASSERT_EQ(borrow, BN_cmp(bx.get(), by.get()) < 0 ? 1u : 0u);
        // r = x - y + borrow * 2^(32 * digits)
        Bn expected(BN_new());
        BN_sub(expected.get(), bx.get(), by.get());
        if (borrow) {
            Bn wrap(BN_new());
            BN_set_bit(wrap.get(), int(32 * digits));
            BN_add(expected.get(), expected.get(), wrap.get());
        }
        ASSERT_TRUE(sameNumber(r, expected.get())) << "round " << round;
    }
}

TEST_F(NnOracle, ShiftsBelowOneDigitMatchBignum) {
    for (int round = 0; round < 200; ++round) {
        const unsigned digits = 1 + gen.upTo(MAX_NN_DIGITS - 1);
        const unsigned bits = gen.upTo(31);
        auto x = gen.number(digits, gen.upTo(digits));
        Bn bx = toBn(x);

        std::vector<NN_DIGIT> r(digits);
        const NN_DIGIT outLeft = NN_LShift(r.data(), x.data(), bits, digits);
        Bn expected(BN_new());
        BN_lshift(expected.get(), bx.get(), int(bits));
        // The digit shifted out is the part above the number's width.
        Bn high(BN_new());
        // With one digit, 0x80000001 shifted left by 4 is 0x800000010: the digit shifted out is 8
        // and 0x10 stays.
        BN_rshift(high.get(), expected.get(), int(32 * digits));
        ASSERT_EQ(outLeft, NN_DIGIT(BN_get_word(high.get())));
        // When the value is already narrower than the mask, BN_mask_bits reports failure and
        // leaves it unchanged, which is the result wanted here.
        BN_mask_bits(expected.get(), int(32 * digits));
        ASSERT_TRUE(sameNumber(r, expected.get()));

        const NN_DIGIT outRight = NN_RShift(r.data(), x.data(), bits, digits);
        BN_rshift(expected.get(), bx.get(), int(bits));
        ASSERT_TRUE(sameNumber(r, expected.get()));
        const NN_DIGIT lowMask = bits ? NN_DIGIT((uint64_t(1) << bits) - 1) : 0;
        // The bits shifted out come back at the top of a digit: 0xB lost in a shift by 4 returns
        // 0xB0000000. A shift by 0 is handled apart because shifting a 32-bit value by 32 is
        // undefined in C++.
        ASSERT_EQ(outRight, bits ? NN_DIGIT((x[0] & lowMask) << (32 - bits)) : 0u);
    }
}

TEST(Nn, ShiftsOfOneDigitOrMoreLeaveTargetUnchangedAndReturnZero) {
    const std::vector<NN_DIGIT> x{0x89ABCDEF, 0x01234567};
    for (unsigned bits : {32u, 33u, 63u, 64u, 1000u}) {
        std::vector<NN_DIGIT> r{0x11111111, 0x22222222};
        EXPECT_EQ(NN_LShift(r.data(), x.data(), bits, 2), 0u) << bits;
        EXPECT_EQ(r, (std::vector<NN_DIGIT>{0x11111111, 0x22222222})) << bits;
        EXPECT_EQ(NN_RShift(r.data(), x.data(), bits, 2), 0u) << bits;
        EXPECT_EQ(r, (std::vector<NN_DIGIT>{0x11111111, 0x22222222})) << bits;
    }
}

TEST(Nn, DigitCountsAndBits) {
    const NN_DIGIT zero[3] = {0, 0, 0}, some[3] = {5, 1, 0};
    EXPECT_EQ(NN_Digits(zero, 3), 0u);
    EXPECT_EQ(NN_Digits(some, 3), 2u);
    EXPECT_EQ(NN_DigitBits(0), 0u);
    EXPECT_EQ(NN_DigitBits(1), 1u);
    EXPECT_EQ(NN_DigitBits(0x80000000u), 32u);
    EXPECT_EQ(NN_DigitBits(0x0000FFFFu), 16u);
}

TEST(Nn, DecodeAndEncodeAreBigEndianAndPadWithZeros) {
    const uint8_t bytes[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    NN_DIGIT x[3] = {9, 9, 9};
    NN_Decode(x, 3, bytes, 5);
    EXPECT_EQ(x[0], 0x02030405u);
    EXPECT_EQ(x[1], 0x01u);
    EXPECT_EQ(x[2], 0u);

    uint8_t out[10];
    // Three digits hold 12 bytes but out has only 10; the number still fits because its top digit
    // is zero and it needs 5 bytes.
    NN_Encode(out, sizeof out, x, 3);
    const uint8_t expected[10] = {0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(0, memcmp(out, expected, sizeof out));
}

}  // namespace
