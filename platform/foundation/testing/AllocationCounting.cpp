// Allocation counting for test executables built without a sanitizer runtime (RelWithDebInfo, Release): the
// C allocation functions and every form of the global operator new and delete are replaced here, count
// each allocation and hand the work to the C library's own allocator. Where a sanitizer owns malloc, its
// hooks count instead (RealtimeCheck.cpp).
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"

#if !defined(POS_SANITIZER_OWNS_MALLOC) && !defined(__GLIBC__)
// The replacements need the __libc_ functions to pass their work to, so on another C library
// nothing is replaced.
bool fnd::testing::allocationCountingBuilt() { return false; }
#else
// Also true where a sanitizer owns malloc, although the replacements below are then left out.
bool fnd::testing::allocationCountingBuilt() { return true; }
#endif

#if !defined(POS_SANITIZER_OWNS_MALLOC) && defined(__GLIBC__)

#include <cerrno>
#include <cstddef>
#include <new>

// The C library's allocator under its own names, which stay bound to it when malloc is replaced.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace {

using fnd::detail::countAllocation;

// A power of two has a single bit set, and subtracting one clears it: 8 & 7 is 0, while 12 & 11 is
// 8.
bool validAlignment(size_t alignment) { return alignment != 0 && (alignment & (alignment - 1)) == 0; }

// Shared by the operator new forms. It counts once, ahead of the loop, so retries add nothing, and
// it calls the library directly, since going through the malloc below would count the same request
// twice.
void* newBlock(size_t size, size_t alignment) {
    countAllocation();
    // operator new must return a non-null pointer even for zero bytes.
    if (size == 0) size = 1;
    for (;;) {
        // malloc already aligns for max_align_t; only stricter requests need memalign.
        void* block = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
        if (block) return block;
        // The handler may free memory, install another handler or throw, so it is fetched again
        // after each failure. The loop ends with a block, an exception or no handler left.
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// Catches whatever a new handler throws as well as bad_alloc; an exception leaving a noexcept
// function would end the process.
void* newBlockOrNull(size_t size, size_t alignment) noexcept {
    try {
        return newBlock(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// Equal to the limit tested in newBlock, so the forms without an alignment take the malloc branch.
constexpr size_t kPlain = alignof(std::max_align_t);

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    // Size 0 with a block frees it in the GNU library, so that is no allocation; a null block
    // makes the call a malloc, counted even for size 0. Any other resize counts, even if the block
    // stays where it is.
    if (size != 0 || block == nullptr) countAllocation();
    return __libc_realloc(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t total;
    // A wrapped product would ask for too little: with 64-bit sizes, 2^33 elements of 2^31 bytes
    // wrap to 0, and realloc would free the block. On this failure the block stays untouched and
    // still belongs to the caller.
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    // Counted inside realloc, so there is no count here.
    return realloc(block, total);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    // Errors are returned, not put in errno, and a rejected request is not counted. With 8-byte
    // pointers, 4 fails as too small and 24 as no power of two. On failure `out` is not written.
    if (!validAlignment(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    countAllocation();
    void* block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(size_t size) noexcept {
    countAllocation();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
    countAllocation();
    return __libc_pvalloc(size);
}

void free(void* block) noexcept { __libc_free(block); }

}  // extern "C"

// The array forms call newBlock themselves instead of the single-object form, so each request is
// counted once.
void* operator new(size_t size) { return newBlock(size, kPlain); }
void* operator new[](size_t size) { return newBlock(size, kPlain); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return newBlockOrNull(size, kPlain); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return newBlockOrNull(size, kPlain); }
void* operator new(size_t size, std::align_val_t a) { return newBlock(size, size_t(a)); }
void* operator new[](size_t size, std::align_val_t a) { return newBlock(size, size_t(a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newBlockOrNull(size, size_t(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newBlockOrNull(size, size_t(a));
}

// The GNU library frees plain and aligned blocks through the same function, so every form can
// ignore the size and alignment it is given.
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }

#endif
