// Runs a program on a pseudo-terminal of its own, as a person at a terminal runs it, and holds a
// conversation with it from a file of steps, one a line ('#' starts a comment):
//
//   send <line>      types the line and Enter
//   keys <keys>      types the keys alone (a half line, a cursor key, Ctrl-C)
//   expect <text>    waits until the program's output since the last send (or the last text expected) shows
//                    the text, and says how long after that send it came
//   by <s> <text>    as expect, and the text must come within the seconds after the last send began (a time-out
//                    of the application's own that comes on time, whatever is typed meanwhile; a long paste taken
//                    at once): it fails once they have passed
//   size <columns>   the terminal made that wide (the program told as a terminal tells it), as a terminal that
//                    re-flows its lines does it; then waits until the program has drawn what it draws on it
//   shown <n> <text> what the terminal shows now, as a person sees it (a long line wrapped over several rows read
//                    as one), shows the text n times, within a few seconds
//
// In what is typed, \e is Escape (\e[A the up arrow, \e[D the left one), \b Ctrl-H, \c Ctrl-C, \n Enter,
// \\ a backslash, and \(<n> <c>) the character c n times (a long line).
//
// Each expect, and the typing of each send or keys, waits at most the bound (--bound <seconds>, 300 by default),
// a limit for a machine too slow to matter, not a measure. A line of the output that starts with "! " (a step the
// shell could not do) ends the conversation as a failure, unless the step being expected is that line
// (expect ! <text>), as does the program's end before the steps'. After the last step the program has the bound
// to end by itself; the exit status is 0 when every step held and the program ended with 0.
//
//   pos_pty_session [--bound <seconds>] [--log <file>] [--transcript <file>] <steps> <program> [args...]
//
// --log sends the program's standard error to the file (its log lines stay out of what is expected);
// --transcript keeps everything the terminal showed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/ioctl.h>

#include "platform/ui/TerminalScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Session {
    int master = -1;
    pid_t child = -1;
    std::string output;  // everything the terminal showed
    ui::TerminalScreen screen{160};  // what it shows now
    size_t mark = 0;     // where the next expect starts looking
    size_t checked = 0;  // the output up to here has been looked at for failed steps
    bool ended = false;  // the terminal has no writer any more
    std::string failedStep;
    std::string expectedFailure;  // a failure line the step being expected waits for ("! ...")

    // Reads what the program writes within the milliseconds: true when it wrote something.
    bool read(int milliseconds) {
        if (ended) return false;
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, milliseconds);
        if (ready < 0 && errno != EINTR) ended = true;
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, size_t(n));
            screen.feed(std::string_view(buffer, size_t(n)));
            noteFailedSteps();
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;  // EIO: nobody has the terminal open
        return false;
    }

    void noteFailedSteps() {
        for (size_t eol; (eol = output.find('\n', checked)) != std::string::npos; checked = eol + 1) {
            std::string line = output.substr(checked, eol - checked);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!expectedFailure.empty() && line.find(expectedFailure) != std::string::npos) {
                expectedFailure.clear();
                continue;
            }
            if (line.starts_with("! ") && failedStep.empty()) failedStep = line;
        }
    }

    // Types the keys as a terminal takes them (a long paste in pieces), reading what the program writes
    // meanwhile, so that neither waits on the other; false when the program has not taken them within the
    // seconds.
    bool send(const std::string& typed, double seconds) {
        mark = output.size();
        const Clock::time_point start = Clock::now();
        for (size_t at = 0; at < typed.size() && !ended;) {
            if (secondsSince(start) > seconds) return false;
            pollfd p{master, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 100) < 0 && errno != EINTR) ended = true;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) read(0);
            if (!(p.revents & POLLOUT)) continue;
            const ssize_t n = ::write(master, typed.data() + at, std::min<size_t>(typed.size() - at, 1024));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ended = true;
                return true;
            }
            at += size_t(n);
        }
        return true;
    }
};

// The keys a step's text stands for (see above); nothing when it cannot be read.
std::optional<std::string> keys(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (++at == text.size()) return std::nullopt;
        switch (text[at]) {
        case 'e': out += '\x1b'; break;
        case 'b': out += '\x08'; break;
        case 'c': out += '\x03'; break;
        case 'n': out += '\n'; break;
        case '\\': out += '\\'; break;
        case '(': {
            const size_t close = text.find(')', at);
            const size_t space = text.find(' ', at);
            if (close == std::string::npos || space == std::string::npos || space + 2 != close) return std::nullopt;
            const int times = std::atoi(text.substr(at + 1, space - at - 1).c_str());
            if (times <= 0) return std::nullopt;
            out.append(size_t(times), text[space + 1]);
            at = close;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

void showEnd(const Session& s) {
    const size_t from = s.output.size() > 6000 ? s.output.size() - 6000 : 0;
    std::cout << "--- the terminal's last output:\n" << s.output.substr(from) << "\n---\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The screen's wide characters take two columns, as at a terminal.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    double bound = 300;
    std::string logFile, transcriptFile;
    int at = 1;
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        if (std::strcmp(argv[at], "--bound") == 0) {
            bound = std::atof(argv[at + 1]);
        } else if (std::strcmp(argv[at], "--log") == 0) {
            logFile = argv[at + 1];
        } else if (std::strcmp(argv[at], "--transcript") == 0) {
            transcriptFile = argv[at + 1];
        } else {
            break;
        }
    }
    if (argc - at < 2 || !(bound > 0)) {
        std::cerr << "usage: pos_pty_session [--bound <seconds>] [--log <file>] [--transcript <file>] <steps> "
                     "<program> [args...]\n";
        return 2;
    }
    std::ifstream stepsFile(argv[at]);
    if (!stepsFile) {
        std::cerr << "pos_pty_session: cannot read " << argv[at] << "\n";
        return 2;
    }
    std::vector<std::string> steps;
    for (std::string line; std::getline(stepsFile, line);)
        if (!line.empty() && line[0] != '#') steps.push_back(line);

    Session s;
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 160;
    s.child = forkpty(&s.master, nullptr, nullptr, &size);
    if (s.child < 0) {
        std::cerr << "pos_pty_session: no pseudo-terminal: " << std::strerror(errno) << "\n";
        return 1;
    }
    if (s.child == 0) {
        if (!logFile.empty()) {
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) dup2(log, STDERR_FILENO);
        }
        execvp(argv[at + 1], argv + at + 1);
        std::perror("pos_pty_session: exec");
        _exit(127);
    }

    const auto keepTranscript = [&] {
        if (!transcriptFile.empty()) std::ofstream(transcriptFile, std::ios::binary) << s.output;
    };
    const auto failed = [&](const std::string& why) {
        std::cout << "FAILED: " << why << "\n";
        showEnd(s);
        keepTranscript();
        kill(s.child, SIGKILL);
        waitpid(s.child, nullptr, 0);
        return 1;
    };

    Clock::time_point sent = Clock::now();
    for (const auto& step : steps) {
        const bool line = step.starts_with("send ");
        if (line || step.starts_with("keys ")) {
            const auto typed = keys(step.substr(5));
            if (!typed) {
                std::cerr << "pos_pty_session: keys that cannot be read: " << step << "\n";
                kill(s.child, SIGKILL);
                waitpid(s.child, nullptr, 0);
                return 2;
            }
            // Timed from the first key: a program slow to take a long paste holds the typing up.
            sent = Clock::now();
            if (!s.send(*typed + (line ? "\n" : ""), bound))
                return failed("the program did not take the keys typed within the bound: " + step.substr(0, 100));
            const std::string shown = step.size() > 125 ? step.substr(5, 100) + "..." : step.substr(5);
            std::cout << (line ? "sent: " : "keys: ") << shown << std::endl;
        } else if (step.starts_with("expect ") || step.starts_with("by ")) {
            const bool timed = step.starts_with("by ");
            const size_t gap = timed ? step.find(' ', 3) : 6;
            const double within = timed ? std::atof(step.substr(3, gap - 3).c_str()) : 0;
            if (timed && (gap == std::string::npos || !(within > 0))) {
                std::cerr << "pos_pty_session: not a step: " << step << "\n";
                kill(s.child, SIGKILL);
                waitpid(s.child, nullptr, 0);
                return 2;
            }
            const std::string text = step.substr(gap + 1);
            if (text.starts_with("! ")) s.expectedFailure = text;
            const Clock::time_point start = Clock::now();
            size_t found;
            while ((found = s.output.find(text, s.mark)) == std::string::npos) {
                if (!s.failedStep.empty()) return failed("a step failed: " + s.failedStep);
                if (s.ended) return failed("the program ended before \"" + text + "\" was shown");
                if (secondsSince(start) > bound) return failed("\"" + text + "\" was not shown within the bound");
                if (timed && secondsSince(sent) > within)
                    return failed("\"" + text + "\" was not shown within " + step.substr(3, gap - 3) + " s of the last line sent");
                s.read(100);
            }
            s.mark = found + text.size();
            char took[32];
            std::snprintf(took, sizeof took, "%.1f", secondsSince(sent));
            const std::string shown = text.size() > 100 ? text.substr(0, 100) + "..." : text;
            std::cout << "shown: " << shown << " (" << took << " s after the last line sent)" << std::endl;
            if (timed && secondsSince(sent) > within)
                return failed("\"" + shown + "\" came " + took + " s after the last line sent, later than " +
                              step.substr(3, gap - 3) + " s");
        } else if (step.starts_with("size ")) {
            const int columns = std::atoi(step.substr(5).c_str());
            if (columns <= 0 || columns > 65535) {
                std::cerr << "pos_pty_session: not a step: " << step << "\n";
                kill(s.child, SIGKILL);
                waitpid(s.child, nullptr, 0);
                return 2;
            }
            // What the program drew at the old width is read first; the terminal re-flows it.
            while (s.read(0)) {
            }
            s.screen.resize(size_t(columns));
            winsize newSize{};
            newSize.ws_row = 50;
            newSize.ws_col = static_cast<unsigned short>(columns);
            ioctl(s.master, TIOCSWINSZ, &newSize);
            // The program draws again, and is then still for a moment.
            const Clock::time_point start = Clock::now();
            while (!s.read(100)) {
                if (s.ended) return failed("the program ended after the terminal's resize");
                if (secondsSince(start) > bound) return failed("nothing drawn again within the bound of a resize");
            }
            while (s.read(300)) {
            }
            std::cout << "size: " << columns << " columns" << std::endl;
        } else if (step.starts_with("shown ")) {
            const size_t gap = step.find(' ', 6);
            const int times = std::atoi(step.substr(6, gap - 6).c_str());
            const auto text = gap == std::string::npos ? std::nullopt : keys(step.substr(gap + 1));
            if (!text || text->empty() || times < 0) {
                std::cerr << "pos_pty_session: not a step: " << step << "\n";
                kill(s.child, SIGKILL);
                waitpid(s.child, nullptr, 0);
                return 2;
            }
            const auto count = [&] {
                const std::string lines = s.screen.lines();
                int found = 0;
                for (size_t at = lines.find(*text); at != std::string::npos; at = lines.find(*text, at + text->size()))
                    ++found;
                return found;
            };
            const Clock::time_point start = Clock::now();
            while (count() != times) {
                if (secondsSince(start) > 5) {
                    std::cout << "--- the terminal shows:\n" << s.screen.text() << "---\n";
                    return failed("the terminal shows \"" + text->substr(0, 40) + "\" " + std::to_string(count()) +
                                  " times, not " + std::to_string(times));
                }
                s.read(100);
            }
            std::cout << "shown " << times << " times: " << text->substr(0, 40) << std::endl;
        } else {
            std::cerr << "pos_pty_session: not a step: " << step << "\n";
            kill(s.child, SIGKILL);
            waitpid(s.child, nullptr, 0);
            return 2;
        }
        if (!s.failedStep.empty()) return failed("a step failed: " + s.failedStep);
    }
    // The program ends by itself (the steps end with "quit"); what it still writes is kept.
    const Clock::time_point start = Clock::now();
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(s.child, &status, WNOHANG)) == 0) {
        if (secondsSince(start) > bound) return failed("the program did not end within the bound");
        s.read(100);
    }
    while (s.read(0)) {
    }
    keepTranscript();
    if (!s.failedStep.empty()) return failed("a step failed: " + s.failedStep);
    if (done != s.child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cout << "FAILED: the program ended with status " << status << "\n";
        showEnd(s);
        return 1;
    }
    return 0;
}
