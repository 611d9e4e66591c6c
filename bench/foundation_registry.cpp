// The registered name of an object's class and a call by selector, with as many classes registered as the
// application registers: a view tree's walk (the renderer, the test driver) asks the name of every view.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Registry.h"

namespace {

template <int N>
struct BenchClass : fnd::Object {
    int value = N;
};

template <int... N>
void defineAll(std::integer_sequence<int, N...>) {
    (fnd::Registry::define<BenchClass<N>>("BenchClass" + std::to_string(N))
         .method("value", [](BenchClass<N>& c, const fnd::Arguments&) { return fnd::Value(c.value); }),
     ...);
}

constexpr int kClasses = 300;

void defineOnce() {
    static const bool done = (defineAll(std::make_integer_sequence<int, kClasses>()), true);
    (void)done;
}

void BM_RegistryNameOf(benchmark::State& state) {
    defineOnce();
    const auto object = std::make_shared<BenchClass<kClasses - 1>>();
    for (auto _ : state) benchmark::DoNotOptimize(fnd::Registry::nameOf(*object));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RegistryNameOf);

void BM_RegistryCall(benchmark::State& state) {
    defineOnce();
    const auto object = std::make_shared<BenchClass<kClasses - 1>>();
    for (auto _ : state) benchmark::DoNotOptimize(fnd::Registry::call(*object, "value"));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RegistryCall);

}  // namespace
