/*
 * Fills and copies raw memory; the copy skips a zero length, so null pointers may come with it.
 */
#include "protocol/crypto/r_stdlib.h"

#include <cstring>

namespace rsaunit {

void R_memset(void* buffer, int value, size_t length) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    while (length--) *p++ = static_cast<unsigned char>(value);
}

void R_memcpy(void* target, const void* source, size_t length) {
    if (length) std::memcpy(target, source, length);
}

}  // namespace rsaunit
