// The application in the simulator shell: the key window is shown as text, commands come from standard
// input (or from the file named as the first argument), and the screen is shown again after each one. While
// standard input has no whole line, the application runs on and what comes on screen is shown as it comes.
// A script (a file, or input that is not a terminal) ends at its first failed step, and the program then
// exits with 1, naming the step and showing the screen it left.
//
// "restart" quits the application as a person closing it does (the same end as "quit") and starts it again on
// the same sandbox: the program runs itself anew, going on with the script after that line
// ("pos_app <script> --from <line>"), or at the terminal.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelAppDelegate.h"
#include "main/Modules.h"
#include "reader/manager/QmPOSManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "platform/ui/Application.h"
#include "platform/ui/Shell.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/console/Console.h"
#include "sim/web/SimulatedSites.h"

namespace {
// A path as the shell reads it back: as it stands when it holds only plain characters, else single-quoted.
std::string shellWord(const std::string& path) {
    if (!path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+=,-") ==
                             std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// This program's own path, and the simulator's tool's: beside it, or where the build puts it (sim/backend/ beside
// main/), or on the command path; nothing when none is found.
std::string ownPath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::optional<std::string> backendSimPath(const std::string& self) {
    const auto runs = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::is_regular_file(p, error) && ::access(p.c_str(), X_OK) == 0;
    };
    if (!self.empty()) {
        const std::filesystem::path dir = std::filesystem::path(self).parent_path();
        for (const auto& candidate : {dir / "pos_backend_sim", dir / ".." / "sim" / "backend" / "pos_backend_sim"}) {
            std::error_code error;
            if (runs(candidate)) return std::filesystem::canonical(candidate, error).string();
        }
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (size_t at = 0; at <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', at), dirs.size());
            if (end > at && runs(std::filesystem::path(dirs.substr(at, end - at)) / "pos_backend_sim")) return "pos_backend_sim";
            at = end + 1;
        }
    }
    return std::nullopt;
}

// Said at the start when the settings name no simulator: the application then talks to the servers its settings
// name, and nothing stands in for the back end, the readers or their console. It says how to start it with them, as
// a command that runs as typed (the real paths of the simulator's tool and of this program).
std::string noSimulator() {
    const std::string home = fnd::Sandbox::home();
    const std::string self = ownPath();
    const auto tool = backendSimPath(self);
    std::string line = "pos_app: the settings name no simulator (no POS_SETTINGS_FILE, or one without backend.sim.embedded), so no "
                       "back end, reader or console is simulated; for them start it with POS_SANDBOX=" + shellWord(home) +
                       " POS_SETTINGS_FILE=$(" + (tool ? shellWord(*tool) : std::string("pos_backend_sim")) + " --init " +
                       shellWord(home + "/backend") + ") " + (self.empty() ? std::string("pos_app") : shellWord(self));
    if (!tool) line += " (pos_backend_sim, which the build makes in sim/backend/, was not found beside this program)";
    return line;
}

// Each connection the embedded simulator keeps and each file the application opens takes a descriptor of this
// process: the soft limit on them goes up to the hard one (to the system's own bound when the hard one is none).
void raiseDescriptorLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0 || files.rlim_max != RLIM_INFINITY) return;
    std::ifstream systemBound("/proc/sys/fs/nr_open");
    if (rlim_t bound = 0; systemBound >> bound && bound > files.rlim_cur) {
        raised.rlim_cur = bound;
        (void)setrlimit(RLIMIT_NOFILE, &raised);
    }
}
}  // namespace

int main(int argc, char** argv) {
    raiseDescriptorLimit();
    // At a terminal Ctrl-C stops the step under way, not the application: its signal is blocked in every
    // thread (from here, before the first starts) and read by the shell from a descriptor between loop turns.
    // A script, from a file or piped in, ends at Ctrl-C as any program does. The terminal's resize is read so too.
    int interrupt = -1;
    int resize = -1;
    if (argc == 1 && isatty(STDIN_FILENO)) {
        const auto readAsDescriptor = [](int signal) {
            sigset_t signals;
            sigemptyset(&signals);
            sigaddset(&signals, signal);
            return pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0 ? signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC) : -1;
        };
        interrupt = readAsDescriptor(SIGINT);
        resize = readAsDescriptor(SIGWINCH);
    }
    std::ifstream script;
    if (argc > 2 && (argc != 4 || std::strcmp(argv[2], "--from") != 0)) {
        std::cerr << "usage: pos_app [script [--from <line>]]\n";
        return 2;
    }
    // The lines of the script a run before this one went through, up to its "restart".
    const int done = argc == 4 ? std::max(0, std::atoi(argv[3])) : 0;
    if (argc > 1) {
        script.open(argv[1]);
        std::string skipped;
        for (int line = 0; line < done && std::getline(script, skipped); ++line) {
        }
        if (!script) {
            std::cerr << "pos_app: cannot read " << argv[1] << "\n";
            return 1;
        }
    }
    // The demo settings ask for the back-end simulator in-process: the embedded default peer on loopback.
    auto backend = sim::BackendSimulator::startEmbedded();
    if (!backend && sim::BackendSimulator::embeddedWanted()) {
        std::cerr << "pos_app: the settings ask for the back-end simulator in this process, and it did not start"
                     " (the reason is above)\n";
        return 1;
    }
    if (!backend) std::cerr << noSimulator() << "\n";
    // The partner sites the web screens show.
    auto sites = sim::SimulatedSites::install();

    // Every module's screens by class and layout name, before anything opens one.
    registerAllModules();

    // Beside the application, with the embedded simulator: readers, test cards and the back end's answers.
    std::unique_ptr<sim::Console> console;
    if (backend) console = std::make_unique<sim::Console>(backend.get());

    auto app = ui::Application::shared();
    app->setDelegate(fnd::make<VarnelAppDelegate>());
    app->launch();
    // The reader facade listens for the headset socket from the start, so a reader plugged in at any time is
    // detected with the stored reader type.
    QmPOSManager::sharedQmPOSManager();

    // A script file's lines run one after another; standard input's (a terminal or a pipe) as they come, the
    // application running on while none has come.
    ui::Shell shell = argc > 1 ? ui::Shell(script, std::cout) : ui::Shell(STDIN_FILENO, std::cout);
    const bool scripted = argc > 1 || !isatty(STDIN_FILENO);
    shell.setStopAtFailure(scripted);
    if (interrupt >= 0) shell.setInterrupt(interrupt);
    if (resize >= 0) shell.setResize(resize);
    if (console) console->addTo(shell);
    shell.skipLines(done);
    // Where the script goes on after a restart; nothing when the run simply ends.
    std::optional<int> restartAfter;
    shell.addCommand("restart",
                     "restart                 the application quits and starts again on the same sandbox (the script "
                     "goes on)",
                     [&](const std::string& arg, std::ostream& out) {
                         if (!arg.empty()) {
                             out << "! usage: restart\n";
                         } else if (argc == 1 && !isatty(STDIN_FILENO)) {
                             out << "! restart goes on with a script file or at a terminal, not with piped input\n";
                         } else {
                             restartAfter = shell.lineNumber();
                             shell.stop();
                             out << "the application quits and starts again\n";
                         }
                     });
    shell.run();
    console.reset();

    // The delegate's windows report their release to the application: let them go while it is still whole,
    // not from its own destruction at exit.
    app->setDelegate(nullptr);
    app.reset();
    // The simulated peers go first, so that no request still waits on them; then the application ends as a
    // test world does: its threads stop and its shared objects (the reader libraries' engines and links,
    // the adapters, the facade) are released, most recent first, while everything they use is still there.
    sites.reset();
    backend.reset();
    fnd::World::endApplication();
    if (const auto& failed = shell.failure(); failed && scripted) {
        std::cout.flush();
        std::cerr << "pos_app: " << (argc > 1 ? std::string(argv[1]) : std::string("input")) << ":" << failed->line
                  << ": the step \"" << failed->step << "\" failed: " << failed->reason << "\n"
                  << "the screen then:\n"
                  << failed->screen;
        return 1;
    }
    if (restartAfter) {
        std::cout.flush();
        const std::string from = std::to_string(*restartAfter);
        std::vector<char*> args{argv[0]};
        if (argc > 1) args.insert(args.end(), {argv[1], const_cast<char*>("--from"), const_cast<char*>(from.c_str())});
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        std::cerr << "pos_app: could not start again: " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
