#pragma once
// Multi-precision natural numbers for RSA with moduli of up to 1024 bits: arrays of 32-bit digits, least
// significant digit first, on the caller's stack. Every operation takes the digit count it works on; the
// counts must not exceed MAX_NN_DIGITS (2 * MAX_NN_DIGITS for products and dividends).
#include <cstddef>
#include <cstdint>

namespace rsaunit {

using NN_DIGIT = uint32_t;

inline constexpr unsigned NN_DIGIT_BITS = 32;
inline constexpr NN_DIGIT MAX_NN_DIGIT = 0xFFFFFFFFu;
inline constexpr unsigned MAX_RSA_MODULUS_BITS = 1024;
inline constexpr unsigned MAX_RSA_MODULUS_LEN = (MAX_RSA_MODULUS_BITS + 7) / 8;
// One digit more than a modulus needs, so that intermediate values never overflow.
inline constexpr unsigned MAX_NN_DIGITS = (MAX_RSA_MODULUS_LEN + 3) / 4 + 1;

// Big-endian bytes into a number of `digits` digits (missing high digits zero; bytes beyond the digits'
// capacity are ignored), and back into `length` bytes (leading bytes zero).
void NN_Decode(NN_DIGIT* x, unsigned digits, const uint8_t* bytes, size_t length);
void NN_Encode(uint8_t* bytes, size_t length, const NN_DIGIT* x, unsigned digits);

void NN_Assign(NN_DIGIT* r, const NN_DIGIT* x, unsigned digits);
void NN_AssignZero(NN_DIGIT* r, unsigned digits);

// r = x - y; returns the borrow (0 or 1).
NN_DIGIT NN_Sub(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits);
// r = x * y; r has 2 * digits digits.
void NN_Mult(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits);
// r = x << bits and r = x >> bits for bits < 32; the digit shifted out is returned. A shift of 32 bits or
// more leaves r unchanged and returns 0.
NN_DIGIT NN_LShift(NN_DIGIT* r, const NN_DIGIT* x, unsigned bits, unsigned digits);
NN_DIGIT NN_RShift(NN_DIGIT* r, const NN_DIGIT* x, unsigned bits, unsigned digits);
// q = x div y (xDigits digits), r = x mod y (yDigits digits); does nothing when y is zero.
void NN_Div(NN_DIGIT* q, NN_DIGIT* r, const NN_DIGIT* x, unsigned xDigits, const NN_DIGIT* y, unsigned yDigits);
// r = x mod y (yDigits digits).
void NN_Mod(NN_DIGIT* r, const NN_DIGIT* x, unsigned xDigits, const NN_DIGIT* y, unsigned yDigits);
// r = x * y mod m, all of `digits` digits.
void NN_ModMult(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y, const NN_DIGIT* m, unsigned digits);
// r = x^e mod m (mDigits digits); x has mDigits digits.
void NN_ModExp(NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* e, unsigned eDigits, const NN_DIGIT* m,
               unsigned mDigits);

// -1, 0 or 1 as x is smaller than, equal to or greater than y.
int NN_Cmp(const NN_DIGIT* x, const NN_DIGIT* y, unsigned digits);
// Number of significant digits (0 for zero).
unsigned NN_Digits(const NN_DIGIT* x, unsigned digits);
// Number of significant bits of one digit (0 for zero).
unsigned NN_DigitBits(NN_DIGIT digit);

// The 64-bit product of two digits as a high and a low digit.
void dmult(NN_DIGIT x, NN_DIGIT y, NN_DIGIT* high, NN_DIGIT* low);
// r = x - k * y for a one-digit k; returns the borrow digit.
NN_DIGIT subdigitmult(NN_DIGIT* r, const NN_DIGIT* x, NN_DIGIT k, const NN_DIGIT* y, unsigned digits);

}  // namespace rsaunit
