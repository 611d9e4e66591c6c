// Platform threads started and ended, and blocks dispatched to the global queue (a platform thread each), per
// second: on the application's free-running threads, and in a deterministic test world, where each is
// handed the baton in turn.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

namespace {

// The world of a benchmark's run (none: the application's free-running threads).
std::unique_ptr<fnd::World> benchWorld(const benchmark::State& state) {
    return state.range(0) ? std::make_unique<fnd::World>(fnd::World::Mode::Deterministic) : nullptr;
}

void BM_ThreadStartAndJoin(benchmark::State& state) {
    auto world = benchWorld(state);
    for (auto _ : state) fnd::Thread::start("bench", [] {}).join();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ThreadStartAndJoin)->ArgName("deterministic")->Arg(0)->Arg(1);

void BM_GlobalQueueSync(benchmark::State& state) {
    auto world = benchWorld(state);
    for (auto _ : state) fnd::DispatchQueue::global().sync([] {});
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GlobalQueueSync)->ArgName("deterministic")->Arg(0)->Arg(1);

}  // namespace
