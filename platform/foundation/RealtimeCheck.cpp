#include "platform/foundation/RealtimeCheck.h"

#include <atomic>
#include <cstdlib>

#if defined(POS_SANITIZER_OWNS_MALLOC)
// Exported by the sanitizer runtimes, which own malloc (declared here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace fnd {
namespace {

thread_local bool t_inScope = false;
thread_local size_t t_allocations = 0;
std::atomic<uint64_t> g_realtimeAllocations{0};

#if defined(POS_SANITIZER_OWNS_MALLOC)
void onMalloc(const volatile void*, size_t) { detail::countAllocation(); }
void onFree(const volatile void*) {}

[[maybe_unused]] const bool g_installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
#endif

}  // namespace

void detail::countAllocation() noexcept {
    ++t_allocations;
    if (t_inScope) g_realtimeAllocations.fetch_add(1, std::memory_order_relaxed);
}

RealtimeScope::RealtimeScope() noexcept : previous_(t_inScope) { t_inScope = true; }
RealtimeScope::~RealtimeScope() { t_inScope = previous_; }

bool inRealtimeScope() noexcept { return t_inScope; }

bool allocationCountingAvailable() noexcept {
    static const bool seen = [] {
        // Called through a volatile pointer so that the pair cannot be optimised away; outside any scope so
        // that the probe never shows in the real-time count.
        void* (*volatile allocate)(size_t) = &std::malloc;
        const bool inScope = t_inScope;
        t_inScope = false;
        const size_t before = t_allocations;
        std::free(allocate(1));
        const bool counted = t_allocations != before;
        t_inScope = inScope;
        return counted;
    }();
    return seen;
}

uint64_t realtimeAllocationCount() noexcept { return g_realtimeAllocations.load(std::memory_order_relaxed); }
size_t allocationsOnThisThread() noexcept { return t_allocations; }

}  // namespace fnd
