// Console lines of any bytes through the shell (Shell::execute) with the console's commands and their arguments,
// in the demo's world: the back-end simulator on loopback, the application launched on it and the demo account
// logged in, once for the process. The inputs share that world, each running on from where the one before left
// it, every step in virtual time.
//
// What a line may ask is bounded so that each input stays quick and keeps the world usable:
//   - a wait lets at most kMaxWait seconds pass: `wait <seconds>` beyond it is not run, and `wait for` or
//     `wait while` is given "within kMaxWait" when it asks for longer or names no bound (30 s);
//   - `backend down` and `backend up` are not run: they stop and start the simulator's listening threads,
//     and a back end started again listens where the application no longer sends;
//   - `photo` is not run for a picture of more than kMaxPhotoPixels pixels (the command takes up to 16 million);
//   - an input runs at most kMaxLines lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/World.h"
#include "platform/ui/Shell.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr double kMaxWait = 5;
constexpr long long kMaxPhotoPixels = 300000;
constexpr size_t kMaxLines = 12;

void check(bool condition) {
    if (!condition) std::abort();
}

// The line as the target runs it, or nothing when it is not run (see above).
std::optional<std::string> bounded(const std::string& raw) {
    const std::string line = fnd::text::trimWhitespaceAndNewlines(raw);
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : fnd::text::trimWhitespace(line.substr(space + 1));
    if (command == "wait") {
        const std::string how = arg.substr(0, arg.find(' '));
        if (how != "for" && how != "while") {
            if (fnd::text::doubleValue(arg) > kMaxWait) return std::nullopt;
            return line;
        }
        const auto at = (" " + arg).rfind(" within ");
        if (at == std::string::npos || !(fnd::text::doubleValue(arg.substr(at + 7)) <= kMaxWait))
            return line + " within " + std::to_string(int(kMaxWait));
        return line;
    }
    if (command == "backend") {
        const std::string what = arg.substr(0, arg.find(' '));
        if (what == "down" || what == "up") return std::nullopt;
    }
    if (command == "photo") {
        const auto by = arg.find('x');
        const long long w = fnd::text::integerValue(arg.substr(0, by));
        const long long h = by == std::string::npos ? 0 : fnd::text::integerValue(arg.substr(by + 1));
        if (w > 0 && h > 0 && (w > kMaxPhotoPixels || h > kMaxPhotoPixels || w * h > kMaxPhotoPixels))
            return std::nullopt;
    }
    return line;
}

struct Harness {
    fnd::World world;
    sim::DemoSession session;
    std::unique_ptr<sim::Console> console;
    std::istringstream none;
    std::ostringstream out;
    std::unique_ptr<ui::Shell> shell;

    Harness() {
        fuzz_sandbox::useOwnSandbox("sim_console_lines_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        check(session.start());
        // The application as the shell program starts it, with the console's commands in the shell.
        registerAllModules();
        sim::SimulatedSites::install();
        console = std::make_unique<sim::Console>(session.backend.get());
        auto app = ui::Application::shared();
        app->setDelegate(fnd::make<VarnelAppDelegate>());
        app->launch();
        QmPOSManager::sharedQmPOSManager();
        shell = std::make_unique<ui::Shell>(none, out);
        console->addTo(*shell);
        // Through the first-run guide and logged in, where most commands have something to act on.
        std::istringstream login(sim::DemoSession::kLoginScript);
        for (std::string line; std::getline(login, line);) shell->execute(line);
        check(shell->screenText().find("应用中心") != std::string::npos);
    }
};

}  // namespace

// Each input runs lines through the launched application.
extern "C" long posFuzzReplayRuns() { return 200; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    size_t lines = 0;
    for (std::string raw; lines < kMaxLines && std::getline(in, raw); ++lines) {
        const auto line = bounded(raw);
        if (!line) continue;
        harness.out.str("");
        (void)harness.shell->execute(*line);
    }
    return 0;
}
