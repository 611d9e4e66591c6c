// The demo script from launch to the receipt, in a fresh world and sandbox per run (virtual time: the
// script's waits cost no wall time): wall time per run, and the process's peak resident memory
// ("peak_rss_MB", reported, not judged).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "sim/console/tests/DemoSession.h"

namespace {

void BM_FirstPaymentDemo(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string script;
    for (const auto& line : sim::DemoSession::demoLines(POS_SIM_CONSOLE_DIR)) script += line + "\n";
    int run = 0;
    for (auto _ : state) {
        const fs::path dir = fs::temp_directory_path() /
                             ("pos-bench-" + std::to_string(::getpid()) + "-" + std::to_string(run++));
        fs::create_directories(dir);
        fnd::Log::reset();
        fnd::Sandbox::setRoot((dir / "home").string());
        fnd::UserDefaults::resetStandard();
        fnd::Settings::current().clear();
        fnd::Settings::current().loadDirectory(POS_RESOURCES_DIR "/settings");
        bool paid = false;
        {
            fnd::World world;
            sim::DemoSession session;
            if (session.start()) {
                paid = session.run(script).find("AlertView \"交易成功\"") != std::string::npos;
                session.stop();
            }
        }
        fnd::UserDefaults::resetStandard();
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!paid) {
            state.SkipWithError("the demo script did not end with the approval");
            break;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FirstPaymentDemo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
