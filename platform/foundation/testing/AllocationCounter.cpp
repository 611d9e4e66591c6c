#include "platform/foundation/testing/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace fnd::testing {

namespace {
thread_local size_t t_allocations = 0;
}  // namespace

#if defined(POS_SANITIZE) || defined(POS_TSAN)
}  // namespace fnd::testing

// The sanitizer runtimes own malloc; they report every allocation to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace fnd::testing {
namespace {
void onMalloc(const volatile void*, size_t) { ++t_allocations; }
void onFree(const volatile void*) {}
const bool g_installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
}  // namespace

bool allocationCountingAvailable() { return g_installed; }
#else
}  // namespace fnd::testing

// Without a sanitizer the test executables count operator new themselves.
void* operator new(size_t size) {
    ++fnd::testing::t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace fnd::testing {
bool allocationCountingAvailable() { return true; }
#endif

size_t allocationsOnThisThread() { return t_allocations; }

}  // namespace fnd::testing
