#pragma once
// Real-time discipline checks. Every render and audio queue callback of the substitute runs inside a
// RealtimeScope; in the sanitizer build every heap allocation made on a thread while it is inside one is
// counted, so a test can assert that a callback path allocates nothing.
#include <cstdint>

namespace dev {

class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

private:
    bool previous_;
};

bool inRealtimeScope() noexcept;
// Allocations made inside a RealtimeScope by any thread since the process started.
uint64_t realtimeAllocationCount() noexcept;
// Whether allocations are being counted (the sanitizer build).
bool realtimeAllocationsCounted() noexcept;

}  // namespace dev
