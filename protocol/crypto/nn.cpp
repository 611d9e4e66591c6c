/*
 * Does the unsigned big-number arithmetic for RSA on arrays of 32-bit digits, least significant
 * digit first, with the digit count passed alongside. Bytes enter through NN_Decode and leave
 * through NN_Encode; in between, NN_ModExp repeats NN_ModMult, which multiplies with NN_Mult and
 * reduces through NN_Mod and NN_Div. Scratch arrays are sized by MAX_NN_DIGITS, so callers must
 * keep their digit counts within it. Scratch values are wiped after use.
 */
#include "protocol/crypto/nn.h"

#include "protocol/crypto/r_stdlib.h"

namespace rsaunit {

namespace {

// r = x + k * y for a one-digit k; returns the carry digit.
NN_DIGIT adddigitmult(NN_DIGIT* r, const NN_DIGIT* x, NN_DIGIT k, const NN_DIGIT* y, unsigned digits) {
    if (k == 0) {
        if (r != x) NN_Assign(r, x, digits);
        return 0;
    }
    NN_DIGIT carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        NN_DIGIT high, low;
        dmult(k, y[i], &high, &low);
        NN_DIGIT sum = x[i] + carry;
        // A wrapped sum is smaller than what was added: 0xFFFFFFFF + 1 gives 0, which is below 1,
        // so the carry is 1.
        carry = sum < carry ? 1 : 0;
        sum += low;
        if (sum < low) ++carry;
        // Cannot overflow: k * y[i] + x[i] + carry is at most 2^64 - 1, so its upper half fits one
        // digit.
        carry += high;
        r[i] = sum;
    }
    return carry;
}

// The top two bits of a digit.
inline unsigned top2Bits(NN_DIGIT d) { return unsigned(d >> (NN_DIGIT_BITS - 2)) & 3u; }

}  // namespace

// Reads big-endian bytes from the end: 01 02 03 04 05 into two digits gives x[0] = 0x02030405 and
// x[1] = 0x01. Bytes beyond the last digit are ignored.
void NN_Decode(NN_DIGIT* x, unsigned digits, const uint8_t* bytes, size_t length) {
    unsigned i = 0;
    size_t j = length;
    for (; i < digits && j > 0; ++i) {
        NN_DIGIT t = 0;
        for (unsigned u = 0; j > 0 && u < NN_DIGIT_BITS; u += 8) t |= NN_DIGIT(bytes[--j]) << u;
        x[i] = t;
    }
    for (; i < digits; ++i) x[i] = 0;
}

// Fills from the last byte backwards and pads the front with zeros. Digits that do not fit in
// length are dropped, so the value must fit.
void NN_Encode(uint8_t* bytes, size_t length, const NN_DIGIT* x, unsigned digits) {
    size_t j = length;
    for (unsigned i = 0; i < digits && j > 0; ++i) {
        const NN_DIGIT t = x[i];
        for (unsigned u = 0; j > 0 && u < NN_DIGIT_BITS; u += 8) bytes[--j] = uint8_t(t >> u);
    }
    while (j > 0) bytes[--j] = 0;
}

void NN_Assign(NN_DIGIT* r, const NN_DIGIT* x, unsigned digits) {
    for (unsigned i = 0; i < digits; ++i) r[i] = x[i];
}

void NN_AssignZero(NN_DIGIT* r, unsigned digits) {
    for (unsigned i = 0; i < digits; ++i) r[i] = 0;
}

NN_DIGIT NN_Sub(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits) {
    NN_DIGIT borrow = 0;
    for (unsigned i = 0; i < digits; ++i) {
        // Both digits are read before r[i] is written, so r may be the same array as x or y.
        const NN_DIGIT xi = x[i], yi = y[i];
        const NN_DIGIT t = xi - borrow;
        borrow = t > xi ? 1 : 0;
        r[i] = t - yi;
        // The two steps cannot both borrow: if the first wrapped, t is the largest digit and
        // subtracting yi does not wrap.
        if (r[i] > t) borrow = 1;
    }
    return borrow;
}

void NN_Mult(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_AssignZero(t, 2 * digits);
    const unsigned xDigits = NN_Digits(x, digits);
    const unsigned yDigits = NN_Digits(y, digits);
    // Adds the row x[i] * y at offset i. Earlier rows stop below t[i + yDigits], so that digit is
    // still zero and simply receives the carry.
    for (unsigned i = 0; i < xDigits; ++i) t[i + yDigits] += adddigitmult(&t[i], &t[i], x[i], y, yDigits);
    // Working in t lets r overlap x or y; r needs room for 2 * digits digits.
    NN_Assign(r, t, 2 * digits);
    R_memset(t, 0, sizeof t);
}

NN_DIGIT NN_LShift(NN_DIGIT* r, const NN_DIGIT* x, unsigned bits, unsigned digits) {
    if (bits >= NN_DIGIT_BITS) return 0;
    const unsigned back = NN_DIGIT_BITS - bits;
    NN_DIGIT carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const NN_DIGIT xi = x[i];
        r[i] = (xi << bits) | carry;
        // With bits at 0, back equals the full digit width, and shifting by that is undefined.
        carry = bits ? xi >> back : 0;
    }
    return carry;
}

NN_DIGIT NN_RShift(NN_DIGIT* r, const NN_DIGIT* x, unsigned bits, unsigned digits) {
    if (bits >= NN_DIGIT_BITS) return 0;
    const unsigned back = NN_DIGIT_BITS - bits;
    NN_DIGIT carry = 0;
    // Runs from the top digit down because the bits shifted out move into the next lower digit.
    for (unsigned i = digits; i-- > 0;) {
        const NN_DIGIT xi = x[i];
        r[i] = (xi >> bits) | carry;
        carry = bits ? xi << back : 0;
    }
    return carry;
}

// Schoolbook long division, one quotient digit per pass from the top. q receives xDigits digits
// and r yDigits; a zero divisor returns with both untouched.
void NN_Div(NN_DIGIT* q, NN_DIGIT* r, const NN_DIGIT* x, unsigned xDigits, const NN_DIGIT* y, unsigned yDigits) {
    const unsigned dDigits = NN_Digits(y, yDigits);
    if (dDigits == 0) return;

    // Normalise: shift so that the divisor's top digit has its top bit set.
    NN_DIGIT cc[2 * MAX_NN_DIGITS + 1], dd[MAX_NN_DIGITS];
    // A top digit of 0x00010000 has 17 bits, so the shift is 15 and the digit becomes 0x80000000.
    // The large divisor digit keeps the estimates below close.
    const unsigned shift = NN_DIGIT_BITS - NN_DigitBits(y[dDigits - 1]);
    NN_AssignZero(cc, 2 * MAX_NN_DIGITS + 1);
    // The bits shifted out of x go into one extra digit, which is why cc is one longer than twice
    // the maximum.
    cc[xDigits] = NN_LShift(cc, x, shift, xDigits);
    NN_LShift(dd, y, shift, dDigits);
    const NN_DIGIT top = dd[dDigits - 1];

    NN_AssignZero(q, xDigits);
    for (int i = int(xDigits) - int(dDigits); i >= 0; --i) {
        // Underestimate the quotient digit from the top two remainder digits over (top + 1); the
        // remainder's top digit never exceeds `top`, so the estimate fits one digit.
        const uint64_t twoDigits = uint64_t(cc[i + dDigits]) << 32 | cc[i + dDigits - 1];
        // When top is the largest digit, top + 1 is 2^32, and dividing by that leaves just the
        // upper digit.
        NN_DIGIT estimate = top == MAX_NN_DIGIT ? cc[i + dDigits] : NN_DIGIT(twoDigits / (uint64_t(top) + 1));
        cc[i + dDigits] -= subdigitmult(&cc[i], &cc[i], estimate, dd, dDigits);
        // Correct it upwards while the remainder is still not smaller than the divisor.
        while (cc[i + dDigits] != 0 || NN_Cmp(&cc[i], dd, dDigits) >= 0) {
            ++estimate;
            cc[i + dDigits] -= NN_Sub(&cc[i], &cc[i], dd, dDigits);
        }
        q[i] = estimate;
    }

    NN_AssignZero(r, yDigits);
    // The remainder was scaled along with the divisor, so shifting back gives the true one.
    NN_RShift(r, cc, shift, dDigits);
    R_memset(cc, 0, sizeof cc);
    R_memset(dd, 0, sizeof dd);
}

void NN_Mod(NN_DIGIT* r, const NN_DIGIT* x, unsigned xDigits, const NN_DIGIT* y, unsigned yDigits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_Div(t, r, x, xDigits, y, yDigits);
    R_memset(t, 0, sizeof t);
}

void NN_ModMult(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, const NN_DIGIT* m, unsigned digits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_Mult(t, x, y, digits);
    NN_Mod(r, t, 2 * digits, m, digits);
    R_memset(t, 0, sizeof t);
}

// Goes through the exponent two bits at a time from the top. A zero exponent skips the loop and
// gives 1; working in t lets r be the same array as x.
void NN_ModExp(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* e, unsigned eDigits, const NN_DIGIT* m,
               unsigned mDigits) {
    // x, x^2 and x^3 mod m for the 2-bit windows.
    NN_DIGIT powers[3][MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {};
    NN_Assign(powers[0], x, mDigits);
    NN_ModMult(powers[1], powers[0], x, m, mDigits);
    NN_ModMult(powers[2], powers[1], x, m, mDigits);

    NN_AssignZero(t, mDigits);
    t[0] = 1;

    const unsigned used = NN_Digits(e, eDigits);
    for (unsigned i = used; i-- > 0;) {
        NN_DIGIT ci = e[i];
        unsigned ciBits = NN_DIGIT_BITS;
        // Leading zero bit pairs are skipped in the most significant digit only.
        if (i == used - 1) {
            // Ends because NN_Digits made this digit non-zero. For 65537, seven zero pairs are
            // skipped and 18 bits remain.
            while (top2Bits(ci) == 0) {
                ci <<= 2;
                ciBits -= 2;
            }
        }
        for (unsigned j = 0; j < ciBits; j += 2, ci <<= 2) {
            // Two squarings move the exponent up by two bits, then the window's power is
            // multiplied in. For 65537 the nine windows are 01, seven times 00, and 01, so two of
            // them multiply.
            NN_ModMult(t, t, t, m, mDigits);
            NN_ModMult(t, t, t, m, mDigits);
            const unsigned s = top2Bits(ci);
            if (s != 0) NN_ModMult(t, t, powers[s - 1], m, mDigits);
        }
    }

    NN_Assign(r, t, mDigits);
    R_memset(powers, 0, sizeof powers);
    R_memset(t, 0, sizeof t);
}

int NN_Cmp(const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits) {
    // The highest differing digit decides, so the scan starts at the top.
    for (unsigned i = digits; i-- > 0;) {
        if (x[i] > y[i]) return 1;
        if (x[i] < y[i]) return -1;
    }
    return 0;
}

unsigned NN_Digits(const NN_DIGIT* x, unsigned digits) {
    unsigned i = digits;
    while (i > 0 && x[i - 1] == 0) --i;
    return i;
}

// Position of the highest set bit: 0 gives 0, 1 gives 1 and 0x00010000 gives 17.
unsigned NN_DigitBits(NN_DIGIT digit) {
    unsigned bits = 0;
    while (digit != 0) {
        ++bits;
        digit >>= 1;
    }
    return bits;
}

void dmult(NN_DIGIT x, NN_DIGIT y, NN_DIGIT* high, NN_DIGIT* low) {
    // Widening x first makes the product 64 bits; otherwise its upper half would be lost.
    const uint64_t p = uint64_t(x) * y;
    *high = NN_DIGIT(p >> 32);
    *low = NN_DIGIT(p);
}

NN_DIGIT subdigitmult(NN_DIGIT* r, const NN_DIGIT* x, NN_DIGIT k, const NN_DIGIT* y, unsigned digits) {
    if (k == 0) {
        if (r != x) NN_Assign(r, x, digits);
        return 0;
    }
    NN_DIGIT borrow = 0;
    for (unsigned i = 0; i < digits; ++i) {
        NN_DIGIT high, low;
        dmult(k, y[i], &high, &low);
        const NN_DIGIT xi = x[i];
        NN_DIGIT t = xi - borrow;
        borrow = t > xi ? 1 : 0;
        const NN_DIGIT before = t;
        t -= low;
        // Counts a second wrap on top of the one from the incoming borrow; adding high then gives
        // what the next digit owes.
        if (t > before) ++borrow;
        borrow += high;
        r[i] = t;
    }
    return borrow;
}

}  // namespace rsaunit
