#include "platform/device/RealtimeCheck.h"

#include <atomic>
#include <cstddef>

#if defined(POS_SANITIZE)
// Exported by the sanitizer runtime (declared here: not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace dev {
namespace {

thread_local bool tInScope = false;
std::atomic<uint64_t> gAllocations{0};
bool gCounting = false;

#if defined(POS_SANITIZE)
void onMalloc(const volatile void*, size_t) {
    if (tInScope) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
void onFree(const volatile void*) {}

// The sanitizer runtime calls the hooks for malloc and operator new alike.
[[maybe_unused]] const bool gInstalled = [] {
    gCounting = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return gCounting;
}();
#endif

}  // namespace

RealtimeScope::RealtimeScope() noexcept : previous_(tInScope) { tInScope = true; }
RealtimeScope::~RealtimeScope() { tInScope = previous_; }

bool inRealtimeScope() noexcept { return tInScope; }
uint64_t realtimeAllocationCount() noexcept { return gAllocations.load(std::memory_order_relaxed); }
bool realtimeAllocationsCounted() noexcept { return gCounting; }

}  // namespace dev
