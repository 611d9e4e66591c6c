#include "platform/ui/Shell.h"

#include <editline/readline.h>
#if defined(POS_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshTableView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
constexpr const char* kHelp =
    "commands: tap <text> [#n] | tap (on empty space) | type <field>=<text> | clear <field> | return |\n"
    "          pick <title> | select <text> | back | alert <button> | swipe <left|right|up|down> [text] |\n"
    "          pull <down|up> | index <title> | delete <row text> (or swipe left <row text>) | step <+|-> [text] |\n"
    "          double tap <text> | date <yyyy-MM-dd> | wait <seconds> | wait for <text> | wait while <text> |\n"
    "          show | help | quit\n"
    "          (a wait for or while a text, or for a state below, ends with \"within <seconds>\" to wait other than 30 s)";
// Said when the person stops a step under way, and at the prompt with nothing typed.
constexpr const char* kStopped = "stopped (Ctrl-C)";
constexpr const char* kHowToLeave = "Ctrl-C stops a step under way; to leave, type quit or press Ctrl-D";
constexpr const char* kDrawHelp = "          draw (a stroke across the drawing canvas on screen)";

// Whether a visible table row shows the text.
bool showsRow(const Driver& driver, const std::string& text) {
    for (const auto& row : driver.rows())
        if (std::find(row.texts.begin(), row.texts.end(), text) != row.texts.end()) return true;
    return false;
}

// A stroke from left to right across the first drawing canvas on screen, as a finger signs.
bool drawOnCanvas(Driver& driver) {
    const auto canvases = driver.findAllOf<DrawingView>();
    for (const auto& canvas : canvases) {
        const Size size = canvas->bounds().size;
        if (size.width <= 0 || size.height <= 0) continue;
        const double w = size.width, h = size.height;
        return driver.stroke(canvas, {{w * 0.1, h * 0.6}, {w * 0.35, h * 0.3}, {w * 0.6, h * 0.7}, {w * 0.9, h * 0.4}});
    }
    return false;
}
}

// The terminal's line editor (the readline-compatible interface of libedit, which holds one editor for the
// process): fed a key at a time from the shell's own loop, so that the application runs on between keys.
struct Shell::Editor {
    static constexpr const char* kPrompt = "pos$ ";
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool ownsOut = false;
    std::string locale;      // the character type's locale before the editor's
    bool prompting = false;  // the prompt is up and keys go into the line
    bool empty = true;       // nothing typed behind the prompt
    std::optional<std::string> line;
    bool ended = false;      // Ctrl-D on an empty line

    // The one shell whose editor is prompting, told of the line the editor read.
    static Editor* current;
    static void lineRead(char* text) {
        if (!current) return;
        if (text) {
            current->line = text;
            std::free(text);
        } else {
            current->ended = true;
        }
    }
};

Shell::Editor* Shell::Editor::current = nullptr;

namespace {
// The columns a text takes on the terminal (wide characters two, a control character as ^X).
size_t columns(const std::string& text) {
    size_t width = 0;
    std::mbstate_t state{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, at, size_t(end - at), &state);
        if (n == 0 || n == size_t(-1) || n == size_t(-2)) {
            state = {};
            ++at;
            ++width;
            continue;
        }
        at += n;
        const int w = ::wcwidth(c);
        width += w < 0 ? 2 : size_t(w);
    }
    return width;
}

// Whether two descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}
}  // namespace

Shell::Shell(std::istream& in, std::ostream& out) : in_(&in), out_(out) { addScreenStates(); }

Shell::Shell(int input, std::ostream& out) : input_(input), out_(out) {
    addScreenStates();
    if (isatty(input_)) editor_ = std::make_unique<Editor>();
}

Shell::~Shell() { stopEditing(); }

void Shell::addScreenStates() {
    addState("list", "wait for list loaded    until no paged list on screen is refreshing or loading more",
             [this](const std::string& arg, std::ostream& state) {
                 if (arg != "loaded") {
                     state << "! usage: wait for list loaded\n";
                     return false;
                 }
                 bool refreshing = false, loadingMore = false;
                 for (const auto& list : driver_.findAllOf<RefreshTableView>()) {
                     refreshing = refreshing || list->isRefreshing();
                     loadingMore = loadingMore || list->isLoadingMore();
                 }
                 state << (refreshing ? "a list is refreshing" : loadingMore ? "a list is loading more" : "loaded") << "\n";
                 return !refreshing && !loadingMore;
             });
}

void Shell::addCommand(std::string name, std::string help, Handler handler) {
    for (auto& c : extra_)
        if (c.name == name) {
            c = {std::move(name), std::move(help), std::move(handler)};
            return;
        }
    extra_.push_back({std::move(name), std::move(help), std::move(handler)});
}

const Shell::Command* Shell::extra(const std::string& name) const {
    for (const auto& c : extra_)
        if (c.name == name) return &c;
    return nullptr;
}

void Shell::addState(std::string name, std::string help, Probe probe) {
    for (auto& s : states_)
        if (s.name == name) {
            s = {std::move(name), std::move(help), std::move(probe)};
            return;
        }
    states_.push_back({std::move(name), std::move(help), std::move(probe)});
}

void Shell::printHelp() {
    out_ << kHelp << "\n" << kDrawHelp << "\n";
    for (const auto& c : extra_) out_ << "  " << c.help << "\n";
    for (const auto& s : states_) out_ << "  " << s.help << "\n";
}

void Shell::fail(const std::string& reason) {
    out_ << "! " << reason << "\n";
    stepFailed_ = true;
    if (!failure_) failure_ = Failure{lineNumber_, step_, reason, screenText(false)};
}

void Shell::runAdded(const Command& command, const std::string& arg) {
    std::ostringstream report;
    command.handler(arg, report);
    std::istringstream lines(report.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("!")) {
            fail(fnd::text::trimWhitespace(line.substr(1)));
        } else {
            out_ << line << "\n";
        }
    }
}

std::string Shell::screenText(bool frames) const {
    std::string title = driver_.title();
    Renderer::Options options;
    options.frames = frames;
    return "=== " + (title.empty() ? std::string("(untitled)") : title) + " ===\n" + Renderer::screen(options);
}

void Shell::printScreen(bool frames) {
    out_ << screenText(frames);
    out_.flush();
    if (editor_) noteSeenTexts();
}

void Shell::noteSeenTexts() {
    const auto note = [this](const std::string& text) {
        if (std::find(seenSinceLine_.begin(), seenSinceLine_.end(), text) == seenSinceLine_.end())
            seenSinceLine_.push_back(text);
    };
    for (const auto& view : driver_.findAllOf<View>())
        for (const auto& text : view->texts()) note(text);
    for (const auto& text : driver_.dialogTexts()) note(text);
}

void Shell::wait(const std::string& arg) {
    constexpr const char* kUsage = "usage: wait <seconds> | wait for <text> | wait while <text> [within <seconds>]";
    const auto gap = arg.find(' ');
    const std::string how = arg.substr(0, gap);
    if (how != "for" && how != "while") {
        const double seconds = fnd::text::doubleValue(arg);
        if (seconds > 0 && interrupt_ >= 0) {
            if (driver_.waitUntil([this] { return takeInterrupt(); }, seconds)) out_ << kStopped << "\n";
        } else if (seconds > 0) {
            driver_.advance(seconds);
        } else {
            fail(kUsage);
        }
        return;
    }
    std::string what = gap == std::string::npos ? std::string() : fnd::text::trimWhitespace(arg.substr(gap + 1));
    double bound = kWaitBound;
    if (const auto at = (" " + what).rfind(" within "); at != std::string::npos) {
        bound = fnd::text::doubleValue(what.substr(at + 7));
        what = fnd::text::trimWhitespace(what.substr(0, at));
    }
    if (what.empty() || !(bound > 0)) {
        fail(kUsage);
        return;
    }
    // "wait for <state> <arg>" when the first word names a state the program added; else a text on screen.
    const State* state = nullptr;
    std::string stateArg;
    if (how == "for") {
        const auto space = what.find(' ');
        for (const auto& s : states_)
            if (s.name == what.substr(0, space)) state = &s;
        if (state) stateArg = space == std::string::npos ? std::string() : fnd::text::trimWhitespace(what.substr(space + 1));
    }
    // At a terminal a text the person saw on a screen printed since the line before counts as shown, though it
    // has gone since (an overlay shown for a moment).
    if (how == "for" && !state && editor_ && !driver_.shows(what) &&
        std::find(seenBefore_.begin(), seenBefore_.end(), what) != seenBefore_.end()) {
        out_ << "\"" << what << "\" was shown since the line before\n";
        return;
    }
    std::string stateNow;  // the state as last read
    bool misunderstood = false;
    bool stopped = false;
    const auto holds = [&] {
        if (interrupt_ >= 0 && takeInterrupt()) return stopped = true;
        if (state) {
            std::ostringstream line;
            const bool held = state->probe(stateArg, line);
            stateNow = fnd::text::trimWhitespaceAndNewlines(line.str());
            misunderstood = stateNow.starts_with("!");
            return held || misunderstood;
        }
        return driver_.shows(what) == (how == "for");
    };
    const bool held = driver_.waitUntil(holds, bound);
    std::ostringstream seconds;
    seconds << bound;
    if (stopped) {
        out_ << kStopped << "\n";
    } else if (misunderstood) {
        fail(fnd::text::trimWhitespace(stateNow.substr(1)));
    } else if (held) {
        return;
    } else if (state) {
        fail(what + ": not within " + seconds.str() + " s (" + stateNow + ")");
    } else if (how == "for") {
        fail("\"" + what + "\" not shown within " + seconds.str() + " s");
    } else {
        fail("\"" + what + "\" still shown after " + seconds.str() + " s");
    }
}

bool Shell::execute(const std::string& raw) {
    std::string line = fnd::text::trimWhitespaceAndNewlines(raw);
    if (line.empty() || line[0] == '#') return true;
    auto space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string arg = space == std::string::npos ? std::string() : fnd::text::trimWhitespace(line.substr(space + 1));
    out_ << "> " << line << "\n";
    step_ = line;
    stepFailed_ = false;
    bool ok = true;
    if (command == "quit" || command == "exit") {
        return false;
    } else if (command == "help") {
        printHelp();
        return true;
    } else if (command == "show") {
        printScreen(true);
        return true;
    } else if (command == "tap" && arg.empty()) {
        // tap alone: a finger on the screen's empty space (it ends the editing on most forms).
        ok = driver_.tapEmptySpace();
    } else if (command == "tap") {
        // tap <text> #<n>: the n-th view (from 1, in screen order) showing the text, when several do.
        const auto mark = arg.rfind(" #");
        const int nth = mark == std::string::npos ? 0 : fnd::text::intValue(arg.substr(mark + 2));
        if (nth > 0 && !driver_.find(arg)) {
            const auto all = driver_.findAll(arg.substr(0, mark));
            if (size_t(nth) > all.size()) {
                fail("no view #" + std::to_string(nth) + " shows \"" + arg.substr(0, mark) + "\"");
                printScreen();
                return true;
            }
            ok = driver_.tap(all[size_t(nth) - 1]);
        } else {
            ok = driver_.tap(arg);
        }
    } else if (command == "double") {
        // double tap <text>: two quick taps on the view showing the text (or with that accessibility label).
        const std::string text = arg.starts_with("tap ") ? fnd::text::trimWhitespace(arg.substr(4)) : std::string();
        if (text.empty()) {
            fail("usage: double tap <text>");
            return true;
        }
        ok = driver_.doubleTap(text);
    } else if (command == "type") {
        auto eq = arg.find('=');
        if (eq == std::string::npos) {
            fail("usage: type <field>=<text>");
            return true;
        }
        ok = driver_.type(fnd::text::trimWhitespace(arg.substr(0, eq)), arg.substr(eq + 1));
    } else if (command == "clear") {
        ok = driver_.clear(arg);
    } else if (command == "return") {
        ok = driver_.pressReturn();
    } else if (command == "pick") {
        ok = driver_.pick(arg);
    } else if (command == "select") {
        ok = driver_.selectRow(arg);
    } else if (command == "back") {
        // A screen that hides its navigation bar has no back button: the program's own `back`, when it added
        // one, leaves it the screen's own way.
        const auto screen = driver_.topScreen();
        const auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation && navigation->isNavigationBarHidden() && extra(command)) {
            runAdded(*extra(command), arg);
            driver_.settle();
            printScreen();
            return true;
        }
        ok = driver_.goBack();
    } else if (command == "alert") {
        ok = driver_.pressAlertButton(arg);
    } else if (command == "swipe") {
        // swipe <left|right|up|down> [text]: on the view showing the text, else on the first paging view, else
        // across the screen.
        const auto gap = arg.find(' ');
        const std::string way = arg.substr(0, gap);
        const std::string text = gap == std::string::npos ? std::string() : fnd::text::trimWhitespace(arg.substr(gap + 1));
        unsigned direction = 0;
        if (way == "left") direction = SwipeLeft;
        if (way == "right") direction = SwipeRight;
        if (way == "up") direction = SwipeUp;
        if (way == "down") direction = SwipeDown;
        if (!direction && extra(command)) {
            runAdded(*extra(command), arg);
            driver_.settle();
            printScreen();
            return true;
        }
        ViewPtr target = text.empty() ? nullptr : driver_.find(text);
        bool acrossScreen = false;
        if (text.empty()) {
            for (const auto& scroll : driver_.findAllOf<ScrollView>())
                if (scroll->pagingEnabled) {
                    target = scroll;
                    break;
                }
            // Without a paging view the finger swipes across the screen itself.
            if (auto screen = driver_.topScreen(); !target && screen && screen->isViewLoaded()) {
                target = screen->view();
                acrossScreen = true;
            }
        }
        if (!direction) {
            fail("usage: swipe <left|right|up|down> [text]");
            return true;
        }
        if (!target) {
            fail("nothing to swipe");
            printScreen();
            return true;
        }
        if (direction == SwipeLeft && !text.empty() && showsRow(driver_, text)) {
            // A row swiped to the left shows its delete button, which is pressed, as delete <row text> does.
            ok = driver_.swipeToDelete(text);
        } else {
            ok = driver_.swipe(target, direction);
        }
        if (!ok && acrossScreen) {
            fail("nothing to swipe");
            printScreen();
            return true;
        }
    } else if (command == "step") {
        // step <+|-> [text]: the stepper beside the text (in its table row), else the first one on screen.
        const auto gap = arg.find(' ');
        const std::string way = arg.substr(0, gap);
        const std::string text = gap == std::string::npos ? std::string() : fnd::text::trimWhitespace(arg.substr(gap + 1));
        if (way != Stepper::kPlusText && way != Stepper::kMinusText) {
            fail("usage: step <+|-> [text]");
            return true;
        }
        const auto stepper = driver_.stepperNear(text);
        if (!stepper) {
            fail("no stepper beside \"" + text + "\"");
            printScreen();
            return true;
        }
        ok = driver_.tapStepper(stepper, way == Stepper::kPlusText);
    } else if (command == "pull") {
        // pull down (refresh) or up (load more) on the first visible paged list.
        if (arg != "down" && arg != "up") {
            fail("usage: pull <down|up>");
            return true;
        }
        ok = arg == "down" ? driver_.pullToRefresh() : driver_.pullToLoadMore();
    } else if (command == "delete") {
        // delete <row text>: the row swiped to delete and its delete button pressed.
        if (arg.empty()) {
            fail("usage: delete <row text>");
            return true;
        }
        ok = driver_.swipeToDelete(arg);
    } else if (command == "index") {
        // index <title>: the entry of a table's side index ("{search}" is the search symbol).
        if (arg.empty()) {
            fail("usage: index <title>");
            return true;
        }
        ok = driver_.tapSectionIndex(arg);
    } else if (command == "date") {
        // date <yyyy-MM-dd>: the first visible date picker turned to that day (midnight, device time zone).
        const auto date = fnd::DateFormatter::posix("yyyy-MM-dd", fnd::DeviceLocale::timeZone()).parse(arg);
        if (!date) {
            fail("usage: date <yyyy-MM-dd>");
            return true;
        }
        const auto picker = driver_.findOf<DatePicker>();
        if (!picker) {
            fail("no visible date picker");
            printScreen();
            return true;
        }
        ok = driver_.pickDate(picker, *date);
    } else if (command == "draw") {
        if (driver_.findAllOf<DrawingView>().empty()) {
            fail("no drawing canvas on screen");
            printScreen();
            return true;
        }
        ok = drawOnCanvas(driver_);
    } else if (command == "wait") {
        wait(arg);
    } else if (const Command* added = extra(command)) {
        runAdded(*added, arg);
        driver_.settle();
    } else {
        fail("unknown command: " + command + " (help lists the commands)");
        return true;
    }
    if (!ok) {
        const std::string& error = driver_.lastError();
        fail(error.substr(0, error.find('\n')));
    }
    printScreen();
    return true;
}

std::string Shell::scene() const {
    const Renderer::Options plain{false, false};
    std::ostringstream scene;
    scene << driver_.topScreen().get() << ' ' << driver_.title() << '\n';
    for (const auto& sheet : driver_.actionSheets()) scene << sheet.get() << ' ' << Renderer::line(*sheet, plain) << '\n';
    for (const auto& alert : driver_.alerts()) scene << alert.get() << ' ' << Renderer::line(*alert, plain) << '\n';
    for (const auto& overlay : driver_.overlays()) scene << overlay.get() << ' ' << Renderer::line(*overlay, plain) << '\n';
    return scene.str();
}

bool Shell::readInput() {
    pollfd ready{input_, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return false;
    char buffer[4096];
    const ssize_t n = polled < 0 ? -1 : ::read(input_, buffer, sizeof buffer);
    if (n > 0) {
        unread_.append(buffer, size_t(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputEnded_ = true;
    }
    return true;
}

namespace {
// Whether the descriptor has something to read (or has ended) now.
bool pending(int fd) {
    if (fd < 0) return false;
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0 && ready.revents != 0;
}
}  // namespace

bool Shell::takeInterrupt() {
    bool took = false;
    while (pending(interrupt_)) {
        char buffer[256];  // room for a signal's whole record when the descriptor is a signalfd
        if (::read(interrupt_, buffer, sizeof buffer) <= 0) break;
        took = true;
    }
    return took;
}

void Shell::runUntilInput() {
    // The application runs in short slices, the input and the screen looked at after each: a line typed is
    // taken at once, while an idle wait costs little.
    constexpr double kSlice = 0.05;
    const fnd::Duration holdStill = fnd::fromSeconds(kHoldStill);
    std::string seen = scene();
    fnd::TimePoint seenSince = fnd::Clock::now();
    while (!pending(input_) && !pending(interrupt_)) {
        driver_.advance(kSlice);
        if (std::string now = scene(); now != seen) {
            seen = std::move(now);
            seenSince = fnd::Clock::now();
        } else if (seen != shownScene_ && fnd::Clock::now() - seenSince >= holdStill) {
            showChangedScreen();
            shownScene_ = seen;
        }
    }
}

void Shell::showChangedScreen() {
    clearLine();
    printScreen();
    redrawLine();
}

void Shell::interruptedAtPrompt() {
    if (editor_ && !editor_->empty) {
        // The half-typed line stays in sight, marked, and a new one starts below it.
        const std::string typed = std::string(Editor::kPrompt) + rl_line_buffer;
        clearLine();
        std::fputs((typed + "^C\n").c_str(), editor_->out);
        std::fflush(editor_->out);
        rl_callback_handler_remove();
        editor_->prompting = false;
        startEditing();
        return;
    }
    clearLine();
    out_ << kHowToLeave << "\n";
    out_.flush();
    redrawLine();
}

void Shell::startEditing() {
    if (!editor_ || editor_->prompting) return;
    if (!editor_->in) {
        // Typed text is UTF-8 whatever the environment says, as the screens are.
        if (const char* before = std::setlocale(LC_CTYPE, nullptr)) editor_->locale = before;
        std::setlocale(LC_CTYPE, "");
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
        editor_->in = fdopen(dup(input_), "r");
        // The prompt and the line go to the terminal: standard output when it is that terminal.
        editor_->ownsOut = !sameTerminal(input_, STDOUT_FILENO);
        editor_->out = editor_->ownsOut ? fdopen(dup(input_), "w") : stdout;
        if (!editor_->in || !editor_->out) {
            editor_.reset();
            return;
        }
        rl_instream = editor_->in;
        rl_outstream = editor_->out;
        // Ctrl-C is the program's to read (setInterrupt); the editor handles no signal.
        rl_catch_signals = 0;
        {
#if defined(POS_SANITIZE)
            // libedit's readline wrapper loses the names of the functions it adds when it starts again (a second
            // shell in one process): its own allocation, not this program's.
            __lsan::ScopedDisabler libeditsOwn;
#endif
            rl_initialize();
        }
    }
    out_.flush();
    Editor::current = editor_.get();
    editor_->prompting = true;
    editor_->empty = true;
    rl_callback_handler_install(Editor::kPrompt, Editor::lineRead);
}

void Shell::stopEditing() {
    if (!editor_ || !editor_->in) return;
    if (editor_->prompting) rl_callback_handler_remove();
    editor_->prompting = false;
    rl_deprep_terminal();
    if (Editor::current == editor_.get()) Editor::current = nullptr;
    std::fclose(editor_->in);
    if (editor_->ownsOut) std::fclose(editor_->out);
    editor_->in = editor_->out = nullptr;
    if (!editor_->locale.empty()) std::setlocale(LC_CTYPE, editor_->locale.c_str());
}

bool Shell::terminalReady() {
    pollfd ready{input_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        int unreadBytes = 0;
        if (ioctl(input_, FIONREAD, &unreadBytes) != 0 || unreadBytes <= 0) {
            inputEnded_ = true;
            return false;
        }
    }
    return (ready.revents & POLLIN) != 0;
}

void Shell::clearLine() {
    if (!editor_ || !editor_->prompting) return;
    const std::string before = std::string(Editor::kPrompt) + (editor_->empty ? std::string() : std::string(rl_line_buffer, size_t(std::max(0, rl_point))));
    winsize size{};
    const size_t width = ioctl(fileno(editor_->out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // From the cursor back to where the prompt starts, and everything below it cleared.
    std::string back = "\r";
    if (const size_t rows = columns(before) / width; rows > 0) back += "\033[" + std::to_string(rows) + "A";
    back += "\033[J";
    std::fputs(back.c_str(), editor_->out);
    std::fflush(editor_->out);
}

void Shell::redrawLine() {
    if (!editor_ || !editor_->prompting) return;
    out_.flush();
    rl_forced_update_display();
}

std::optional<std::string> Shell::typedLine() {
    startEditing();
    while (editor_) {
        if (editor_->line) {
            // The editor has ended its line on the terminal; the terminal stays raw while the step runs, so that
            // what is typed meanwhile waits for the next prompt.
            std::string line = std::move(*editor_->line);
            editor_->line.reset();
            editor_->prompting = false;
            rl_prep_terminal(0);
            if (!fnd::text::trimWhitespace(line).empty()) add_history(line.c_str());
            return line;
        }
        if (editor_->ended || inputEnded_) {
            if (editor_->ended) {
                std::fputs("\n", editor_->out);
                std::fflush(editor_->out);
            }
            editor_->prompting = false;
            return std::nullopt;
        }
        if (takeInterrupt()) {
            interruptedAtPrompt();
        } else if (terminalReady()) {
            rl_callback_read_char();
            if (!editor_->line && !editor_->ended) editor_->empty = rl_end == 0;
        } else if (!inputEnded_) {
            runUntilInput();
        }
    }
    return std::nullopt;
}

std::optional<std::string> Shell::nextLine() {
    if (in_) {
        std::string line;
        if (std::getline(*in_, line)) return line;
        return std::nullopt;
    }
    shownScene_ = scene();
    startEditing();  // (without a terminal that it can use, the lines are read as a pipe's)
    if (editor_) return typedLine();
    while (true) {
        if (const auto end = unread_.find('\n'); end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        if (inputEnded_) {
            if (unread_.empty()) return std::nullopt;
            return std::exchange(unread_, std::string());
        }
        if (takeInterrupt()) {
            interruptedAtPrompt();
        } else if (!readInput()) {
            runUntilInput();
        }
    }
}

void Shell::run() {
    driver_.settle();
    printScreen();
    out_ << "Type help for the commands.\n";
    out_.flush();
    while (const auto line = nextLine()) {
        ++lineNumber_;
        seenBefore_ = std::exchange(seenSinceLine_, {});
        if (!execute(*line) || stopRequested_) break;
        // A stop asked for while a step ran that does not wait has done its part: the step has ended.
        takeInterrupt();
        if (stepFailed_ && stopAtFailure_) break;
    }
    stopEditing();
}

}  // namespace ui
