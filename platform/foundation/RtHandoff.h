#pragma once
// The hand-off from a real-time callback (audio render or queue callback) to a thread with a run loop: a
// preallocated single-producer single-consumer ring plus a wake of the consumer's loop. The producer side
// (push) allocates nothing, takes no lock and never blocks; the consumer's `onReady` runs on its loop after
// pushes and drains with pop().
//
//   fnd::RtHandoff<Chunk> handoff(64, fnd::Thread::main(), [&] { Chunk c; while (handoff.pop(c)) ...; });
//   // in the render callback:
//   if (!handoff.push(chunk)) ...;   // full: the chunk is dropped and counted
//
// Create and destroy it on the consumer thread (or while the consumer is not running its loop).
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace fnd {

template <class T>
class RtHandoff {
    static_assert(std::is_nothrow_copy_assignable_v<T> && std::is_default_constructible_v<T>,
                  "hand-off items are copied into preallocated slots");

public:
    RtHandoff(size_t capacity, Thread consumer, std::function<void()> onReady)
        : capacity_(capacity + 1), slots_(new T[capacity + 1]), consumer_(std::move(consumer)),
          onReady_(std::move(onReady)) {
        consumer_.runLoop().addRealtimeSource(this, &RtHandoff::drainThunk, &ready_);
    }
    ~RtHandoff() { consumer_.runLoop().removeRealtimeSource(this); }
    RtHandoff(const RtHandoff&) = delete;
    RtHandoff& operator=(const RtHandoff&) = delete;

    // Producer only. False (and the item dropped) when the ring is full.
    bool push(const T& item) noexcept {
        size_t tail = tail_.load(std::memory_order_relaxed);
        size_t next = tail + 1 == capacity_ ? 0 : tail + 1;
        if (next == head_.load(std::memory_order_acquire)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[tail] = item;
        tail_.store(next, std::memory_order_release);
        if (!ready_.exchange(true, std::memory_order_acq_rel)) consumer_.runLoop().realtimeWake();
        return true;
    }

    // Consumer only.
    bool pop(T& out) noexcept {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        out = slots_[head];
        head_.store(head + 1 == capacity_ ? 0 : head + 1, std::memory_order_release);
        return true;
    }

    size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static void drainThunk(void* self) { static_cast<RtHandoff*>(self)->onReady_(); }

    const size_t capacity_;
    std::unique_ptr<T[]> slots_;
    Thread consumer_;
    std::function<void()> onReady_;
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
    alignas(64) std::atomic<bool> ready_{false};
    std::atomic<size_t> dropped_{0};
};

}  // namespace fnd
