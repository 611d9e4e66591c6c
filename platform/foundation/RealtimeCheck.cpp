#include "platform/foundation/RealtimeCheck.h"

#include <atomic>

#if defined(POS_SANITIZE) || defined(POS_TSAN)
// Exported by the sanitizer runtimes, which own malloc (declared here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace fnd {
namespace {

thread_local bool t_inScope = false;
thread_local size_t t_allocations = 0;
std::atomic<uint64_t> g_realtimeAllocations{0};
bool g_counting = false;

#if defined(POS_SANITIZE) || defined(POS_TSAN)
void onMalloc(const volatile void*, size_t) {
    ++t_allocations;
    if (t_inScope) g_realtimeAllocations.fetch_add(1, std::memory_order_relaxed);
}
void onFree(const volatile void*) {}

[[maybe_unused]] const bool g_installed = [] {
    g_counting = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return g_counting;
}();
#endif

}  // namespace

RealtimeScope::RealtimeScope() noexcept : previous_(t_inScope) { t_inScope = true; }
RealtimeScope::~RealtimeScope() { t_inScope = previous_; }

bool inRealtimeScope() noexcept { return t_inScope; }
bool allocationCountingAvailable() noexcept { return g_counting; }
uint64_t realtimeAllocationCount() noexcept { return g_realtimeAllocations.load(std::memory_order_relaxed); }
size_t allocationsOnThisThread() noexcept { return t_allocations; }

}  // namespace fnd
