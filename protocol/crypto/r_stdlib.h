#pragma once
// Byte fill and copy for the RSA unit. R_memset writes through a volatile pointer so that clearing a
// secret right before it goes out of scope is not optimised away.
#include <cstddef>

namespace rsaunit {

void R_memset(void* buffer, int value, size_t length);
void R_memcpy(void* target, const void* source, size_t length);

}  // namespace rsaunit
