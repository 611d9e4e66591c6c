#include "platform/ui/Shell.h"

#include <histedit.h>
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
#include <cstdint>
#include <iterator>
#include <string_view>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Sandbox.h"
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

// The terminal's line editor: libedit, fed from the shell's own loop. The shell reads what the terminal holds,
// a bounded run at a time, and hands it to the editor through the editor's read function: a run of plain
// characters (a paste) goes into the line at once and the line is drawn once for it, any other key is given
// alone. Between two runs the application runs on.
struct Shell::Editor {
    static constexpr const char* kPrompt = "pos$ ";
    // What the shell gives the editor in place of a run of plain characters: a key sequence bound to the
    // function that inserts the run (a terminal's own "paste begins" sequence, which inserts nothing when no run
    // waits).
    static constexpr const wchar_t* kRunKey = L"\x1b[200~";
    Shell* shell = nullptr;
    int input = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool ownsOut = false;
    std::string locale;  // the character type's locale before the editor's
    EditLine* el = nullptr;
    History* history = nullptr;
    std::string historyFile;
    bool prompting = false;  // the prompt is up and keys go into the line
    std::string keys;        // read from the terminal, not yet given to the editor
    std::wstring feed;       // what the editor reads next
    std::wstring run;        // plain characters waiting to go into the line at once
    std::optional<std::string> line;
    bool ended = false;      // Ctrl-D on an empty line
    bool inputEnded = false; // the terminal has no writer any more

    static Editor& of(EditLine* el) {
        void* data = nullptr;
        el_get(el, EL_CLIENTDATA, &data);
        return *static_cast<Editor*>(data);
    }
    static char* prompt(EditLine*) { return const_cast<char*>(kPrompt); }
    static int readKey(EditLine* el, wchar_t* c);
    static unsigned char insertRun(EditLine* el, int);
    static unsigned char completeCommand(EditLine* el, int);

    // The line as it stands, and whether nothing is typed.
    std::wstring text() const {
        const LineInfoW* info = el_wline(el);
        return std::wstring(info->buffer, info->lastchar);
    }
    bool empty() const {
        const LineInfoW* info = el_wline(el);
        return info->lastchar == info->buffer;
    }
    // Takes what the terminal holds now (at most one read): false when it held nothing; notes its end.
    bool readTerminal(bool block);
    // Gives the editor what has come, key by key and run by run, until a line has ended or nothing whole is left.
    void takeKeys();
    // Starts a line behind the prompt, drawing the prompt.
    void startLine();
    void endLine();
};

namespace {
// The UTF-8 form of a wide text.
std::string utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) fnd::text::appendUtf8(out, static_cast<char32_t>(wc));
    return out;
}

// The character at the start of the bytes and how many bytes it takes; 0 when the bytes end within it. A byte
// that starts no UTF-8 character is taken alone, as itself.
size_t nextCharacter(std::string_view bytes, wchar_t& c) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (length == 1) {
        c = wchar_t(lead);
        return 1;
    }
    uint32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return 0;
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            c = wchar_t(lead);
            return 1;
        }
        value = (value << 6) | (next & 0x3F);
    }
    c = wchar_t(value);
    return length;
}

// The columns a text takes on the terminal (wide characters two, a control character as ^X).
size_t columns(std::wstring_view text) {
    size_t width = 0;
    for (const wchar_t c : text) {
        const int w = ::wcwidth(c);
        width += w < 0 ? 2 : size_t(w);
    }
    return width;
}
size_t columns(const std::string& text) {
    std::wstring wide;
    std::string_view rest(text);
    wchar_t c = 0;
    for (size_t n; (n = nextCharacter(rest, c)) > 0; rest.remove_prefix(n)) wide += c;
    return columns(wide);
}

// Whether two descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The commands the shell itself knows, as Tab completes them.
constexpr const char* kCommandNames[] = {"alert", "back",  "clear", "date", "delete", "double", "draw",
                                         "help",  "index", "pick",  "pull", "quit",   "return", "select",
                                         "show",  "step",  "swipe", "tap",  "type",   "wait"};
}  // namespace

int Shell::Editor::readKey(EditLine* el, wchar_t* c) {
    Editor& e = of(el);
    // A key sequence goes on past what was given (an Escape, the rest of its sequence to come): from what has been
    // read, else from the terminal as it comes.
    while (e.feed.empty()) {
        wchar_t next = 0;
        if (const size_t n = nextCharacter(e.keys, next); n > 0) {
            e.keys.erase(0, n);
            e.feed += next;
        } else if (e.inputEnded || !e.readTerminal(true)) {
            return 0;
        }
    }
    *c = e.feed.front();
    e.feed.erase(0, 1);
    return 1;
}

unsigned char Shell::Editor::insertRun(EditLine* el, int) {
    Editor& e = of(el);
    if (e.run.empty()) return CC_NORM;
    el_winsertstr(el, e.run.c_str());
    e.run.clear();
    return CC_REFRESH;
}

unsigned char Shell::Editor::completeCommand(EditLine* el, int) {
    Editor& e = of(el);
    const LineInfoW* info = el_wline(el);
    const std::string word = utf8(std::wstring_view(info->buffer, size_t(info->cursor - info->buffer)));
    // Only the command's name, the line's first word, is completed.
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) return CC_NORM;
    std::vector<std::string> names(std::begin(kCommandNames), std::end(kCommandNames));
    for (const auto& c : e.shell->extra_) names.push_back(c.name);
    std::string common;
    int found = 0;
    for (const auto& name : names) {
        if (!name.starts_with(word)) continue;
        if (found++ == 0) {
            common = name;
        } else {
            size_t same = 0;
            while (same < common.size() && same < name.size() && common[same] == name[same]) ++same;
            common.resize(same);
        }
    }
    if (found == 0 || (found > 1 && common.size() == word.size())) return CC_NORM;
    std::string rest = common.substr(word.size()) + (found == 1 ? " " : "");
    std::wstring wide;
    for (const char ch : rest) wide += wchar_t(static_cast<unsigned char>(ch));  // command names are ASCII
    el_winsertstr(el, wide.c_str());
    return CC_REFRESH;
}

bool Shell::Editor::readTerminal(bool block) {
    pollfd ready{input, POLLIN, 0};
    const int polled = poll(&ready, 1, block ? -1 : 0);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return false;
    if (polled > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(ready.revents & POLLIN)) {
        inputEnded = true;
        return false;
    }
    char buffer[4096];
    const ssize_t n = polled < 0 ? -1 : ::read(input, buffer, sizeof buffer);
    if (n > 0) {
        keys.append(buffer, size_t(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputEnded = true;
    return false;
}

void Shell::Editor::takeKeys() {
    while (!line && !ended && !inputEnded) {
        if (feed.empty()) {
            // The plain characters at the head of what has come go in as one run.
            size_t taken = 0;
            std::wstring plain;
            wchar_t c = 0;
            for (size_t n; (n = nextCharacter(std::string_view(keys).substr(taken), c)) > 0 && c >= 0x20 && c != 0x7F;
                 taken += n)
                plain += c;
            if (!plain.empty()) {
                keys.erase(0, taken);
                run = std::move(plain);
                feed = kRunKey;
            } else if (const size_t n = nextCharacter(keys, c); n > 0) {
                keys.erase(0, n);
                feed = c;
            } else {
                return;  // nothing whole
            }
        }
        int count = 0;
        const wchar_t* typed = el_wgets(el, &count);
        if (!typed || count <= 0) continue;
        if (typed[count - 1] == L'\n' || typed[count - 1] == L'\r') {
            line = utf8(std::wstring_view(typed, size_t(count - 1)));
        } else if (count == 1 && typed[0] == 0x04) {
            ended = true;
        }
    }
}

void Shell::Editor::startLine() {
    feed.clear();
    run.clear();
    el_set(el, EL_UNBUFFERED, 1);
    el_set(el, EL_PREP_TERM, 1);
    prompting = true;
}

void Shell::Editor::endLine() {
    // The terminal stays raw while the step runs, so that what is typed meanwhile waits for the next prompt.
    el_set(el, EL_UNBUFFERED, 0);
    el_set(el, EL_PREP_TERM, 1);
    prompting = false;
}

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

// Reads off what the descriptor holds: true when it held something.
bool takeAll(int fd) {
    bool took = false;
    while (pending(fd)) {
        char buffer[256];  // room for a signal's whole record when the descriptor is a signalfd
        if (::read(fd, buffer, sizeof buffer) <= 0) break;
        took = true;
    }
    return took;
}
}  // namespace

bool Shell::takeInterrupt() { return takeAll(interrupt_); }

void Shell::runUntilInput() {
    // The application runs in short slices, the input and the screen looked at after each: a line typed is
    // taken at once, while an idle wait costs little.
    constexpr double kSlice = 0.05;
    while (!pending(input_) && !pending(interrupt_) && !pending(resize_)) turn(kSlice);
}

void Shell::turn(double seconds) {
    driver_.advance(seconds);
    if (std::string now = scene(); now != seen_) {
        seen_ = std::move(now);
        seenSince_ = fnd::Clock::now();
    } else if (seen_ != shownScene_ && fnd::Clock::now() - seenSince_ >= fnd::fromSeconds(kHoldStill)) {
        showChangedScreen();
        shownScene_ = seen_;
    }
}

void Shell::showChangedScreen() {
    clearLine();
    printScreen();
    redrawLine();
}

void Shell::interruptedAtPrompt() {
    if (editor_ && editor_->prompting && !editor_->empty()) {
        // The half-typed line stays in sight, marked, and a new one starts below it.
        const std::string typed = std::string(Editor::kPrompt) + utf8(editor_->text());
        clearLine();
        std::fputs((typed + "^C\n").c_str(), editor_->out);
        std::fflush(editor_->out);
        editor_->endLine();
        editor_->startLine();
        return;
    }
    clearLine();
    out_ << kHowToLeave << "\n";
    out_.flush();
    redrawLine();
}

void Shell::resized() {
    if (!editor_ || !editor_->prompting) return;
    // Taken off at the width it was drawn at, drawn again at the new one.
    clearLine();
    el_resize(editor_->el);
    redrawLine();
}

void Shell::startEditing() {
    if (!editor_ || editor_->prompting) return;
    if (!editor_->el) {
        // Typed text is UTF-8 whatever the environment says, as the screens are.
        if (const char* before = std::setlocale(LC_CTYPE, nullptr)) editor_->locale = before;
        std::setlocale(LC_CTYPE, "");
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
        editor_->shell = this;
        editor_->input = input_;
        editor_->in = fdopen(dup(input_), "r");
        // The prompt and the line go to the terminal: standard output when it is that terminal.
        editor_->ownsOut = !sameTerminal(input_, STDOUT_FILENO);
        editor_->out = editor_->ownsOut ? fdopen(dup(input_), "w") : stdout;
        if (editor_->in) {
#if defined(POS_SANITIZE)
            // The terminal database keeps a few strings of its own for the process: not this program's.
            __lsan::ScopedDisabler terminalDatabasesOwn;
#endif
            editor_->el = el_init("pos_app", editor_->in, editor_->out, editor_->out);
        }
        if (!editor_->el) {
            if (editor_->in) std::fclose(editor_->in);
            if (editor_->ownsOut && editor_->out) std::fclose(editor_->out);
            editor_.reset();
            return;
        }
        EditLine* el = editor_->el;
        el_set(el, EL_CLIENTDATA, editor_.get());
        el_set(el, EL_EDITOR, "emacs");
        // Ctrl-C and a resize are the program's to read (setInterrupt, setResize); the editor handles no signal.
        el_set(el, EL_SIGNAL, 0);
        el_set(el, EL_PROMPT, &Editor::prompt);
        el_set(el, EL_GETCFN, &Editor::readKey);
        // The session's lines, kept in the sandbox across runs, the latest kHistoryLines of them.
        HistEvent event;
        editor_->history = history_init();
        history(editor_->history, &event, H_SETSIZE, kHistoryLines);
        history(editor_->history, &event, H_SETUNIQUE, 1);
        editor_->historyFile = fnd::Sandbox::library() + "/" + kHistoryFile;
        history(editor_->history, &event, H_LOAD, editor_->historyFile.c_str());
        el_set(el, EL_HIST, history, editor_->history);
        // The keys of a readline-like editor beside the emacs ones.
        const char* const kBindings[][2] = {
            {"^W", "ed-delete-prev-word"},   {"^R", "em-inc-search-prev"},   {"\\e[1~", "ed-move-to-beg"},
            {"\\e[4~", "ed-move-to-end"},    {"\\e[7~", "ed-move-to-beg"},   {"\\e[8~", "ed-move-to-end"},
            {"\\e[H", "ed-move-to-beg"},     {"\\e[F", "ed-move-to-end"},    {"\\e[3~", "ed-delete-next-char"},
            {"\\e[1;5C", "em-next-word"},    {"\\e[1;5D", "ed-prev-word"},
        };
        for (const auto& binding : kBindings) el_set(el, EL_BIND, binding[0], binding[1], nullptr);
        // Tab completes a command's name, and a run of plain characters goes in at once.
        // (Named in wide characters, which the editor keeps as given: narrow names it copies and never frees.)
        el_wset(el, EL_ADDFN, L"pos-complete", L"complete the command's name", &Editor::completeCommand);
        el_set(el, EL_BIND, "^I", "pos-complete", nullptr);
        el_wset(el, EL_ADDFN, L"pos-insert-run", L"insert the characters that have come", &Editor::insertRun);
        el_set(el, EL_BIND, "\\e[200~", "pos-insert-run", nullptr);
    }
    out_.flush();
    editor_->startLine();
}

void Shell::stopEditing() {
    if (!editor_ || !editor_->el) return;
    if (editor_->prompting) editor_->endLine();
    el_set(editor_->el, EL_PREP_TERM, 0);
    el_end(editor_->el);
    history_end(editor_->history);
    editor_->el = nullptr;
    editor_->history = nullptr;
    std::fclose(editor_->in);
    if (editor_->ownsOut) std::fclose(editor_->out);
    editor_->in = editor_->out = nullptr;
    if (!editor_->locale.empty()) std::setlocale(LC_CTYPE, editor_->locale.c_str());
}

void Shell::clearLine() {
    if (!editor_ || !editor_->prompting) return;
    // The half line as the editor holds it now, up to its cursor, at the width the editor drew it at.
    const LineInfoW* info = el_wline(editor_->el);
    const size_t before = columns(std::string(Editor::kPrompt)) + columns(std::wstring_view(info->buffer, size_t(info->cursor - info->buffer)));
    int width = 0;
    if (el_get(editor_->el, EL_GETTC, "co", &width) != 0 || width <= 0) width = 80;
    // From the cursor back to where the prompt starts, and everything below it cleared.
    std::string back = "\r";
    if (const size_t rows = before / size_t(width); rows > 0) back += "\033[" + std::to_string(rows) + "A";
    back += "\033[J";
    std::fputs(back.c_str(), editor_->out);
    std::fflush(editor_->out);
}

void Shell::redrawLine() {
    if (!editor_ || !editor_->prompting) return;
    out_.flush();
    el_set(editor_->el, EL_REFRESH);
    std::fflush(editor_->out);
}

std::optional<std::string> Shell::typedLine() {
    startEditing();
    while (editor_) {
        editor_->inputEnded = editor_->inputEnded || inputEnded_;
        if (editor_->line) {
            std::string line = std::move(*editor_->line);
            editor_->line.reset();
            editor_->endLine();
            if (!fnd::text::trimWhitespace(line).empty()) {
                HistEvent event;
                history(editor_->history, &event, H_ENTER, line.c_str());
                history(editor_->history, &event, H_SAVE, editor_->historyFile.c_str());
            }
            return line;
        }
        if (editor_->ended || editor_->inputEnded) {
            if (editor_->ended) {
                std::fputs("\n", editor_->out);
                std::fflush(editor_->out);
            }
            editor_->endLine();
            inputEnded_ = inputEnded_ || editor_->inputEnded;
            return std::nullopt;
        }
        if (takeInterrupt()) {
            interruptedAtPrompt();
        } else if (takeAll(resize_)) {
            resized();
        } else if (editor_->readTerminal(false) || !editor_->keys.empty()) {
            // What has come, one read of it at a time, with the application's loop turning between two.
            const size_t before = editor_->keys.size();
            editor_->takeKeys();
            if (!editor_->line && !editor_->ended) {
                turn(0);
                // Bytes that make no whole key yet wait for the rest.
                if (editor_->keys.size() == before && !pending(input_)) runUntilInput();
            }
        } else if (!editor_->inputEnded) {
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
    shownScene_ = seen_ = scene();
    seenSince_ = fnd::Clock::now();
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
