#include "platform/ui/Shell.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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
#include "platform/ui/LineEditor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshTableView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"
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

Shell::Shell(std::istream& in, std::ostream& out) : in_(&in), out_(out) { addScreenStates(); }

Shell::Shell(int input, std::ostream& out) : input_(input), out_(out) {
    addScreenStates();
    editor_ = LineEditor::open(input_);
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

void Shell::addCommand(std::string name, std::string help, Handler handler, bool secret) {
    for (auto& c : extra_)
        if (c.name == name) {
            c = {std::move(name), std::move(help), std::move(handler), secret};
            return;
        }
    extra_.push_back({std::move(name), std::move(help), std::move(handler), secret});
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
    noteFields();
    if (!showsScreens_ && !frames) return;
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

// The shell's own commands: one table that both runs a line and lists the names Tab completes.
struct Shell::Builtins {
    // What a command did: the step is over as it stands (the screen shown or not, as the command chose), the
    // driver acted (the screen is shown after it) or could not (its reason is the step's failure), or the run
    // is to end.
    enum class Step { Done, Acted, NotActed, Quit };
    using Run = Step (*)(Shell&, const std::string& arg);
    struct Entry {
        std::string_view name;
        Run run;
    };
    static Step acted(bool ok) { return ok ? Step::Acted : Step::NotActed; }
    // Fails the step with the reason and shows the screen it failed on.
    static Step failOnScreen(Shell& s, const std::string& reason) {
        s.fail(reason);
        s.printScreen();
        return Step::Done;
    }
    static Step usage(Shell& s, const std::string& reason) {
        s.fail(reason);
        return Step::Done;
    }
    // An added command of the same name takes the line: the screen shown after it.
    static Step added(Shell& s, const std::string& name, const std::string& arg) {
        s.runAdded(*s.extra(name), arg);
        s.driver_.settle();
        s.printScreen();
        return Step::Done;
    }
    static const std::vector<Entry>& table();
};

const std::vector<Shell::Builtins::Entry>& Shell::Builtins::table() {
    static const std::vector<Entry> kTable = {
        {"quit", [](Shell&, const std::string&) { return Step::Quit; }},
        {"exit", [](Shell&, const std::string&) { return Step::Quit; }},
        {"help",
         [](Shell& s, const std::string&) {
             s.printHelp();
             return Step::Done;
         }},
        {"show",
         [](Shell& s, const std::string&) {
             s.printScreen(true);
             return Step::Done;
         }},
        {"tap",
         [](Shell& s, const std::string& arg) {
             // tap alone: a finger on the screen's empty space (it ends the editing on most forms).
             if (arg.empty()) return acted(s.driver_.tapEmptySpace());
             // tap <text> #<n>: the n-th view (from 1, in screen order) showing the text, when several do.
             const auto mark = arg.rfind(" #");
             const int nth = mark == std::string::npos ? 0 : fnd::text::intValue(arg.substr(mark + 2));
             if (nth > 0 && !s.driver_.find(arg)) {
                 const auto all = s.driver_.findAll(arg.substr(0, mark));
                 if (size_t(nth) > all.size())
                     return failOnScreen(s, "no view #" + std::to_string(nth) + " shows \"" + arg.substr(0, mark) + "\"");
                 return acted(s.driver_.tap(all[size_t(nth) - 1]));
             }
             return acted(s.driver_.tap(arg));
         }},
        {"double",
         [](Shell& s, const std::string& arg) {
             // double tap <text>: two quick taps on the view showing the text (or with that accessibility label).
             const std::string text = arg.starts_with("tap ") ? fnd::text::trimWhitespace(arg.substr(4)) : std::string();
             if (text.empty()) return usage(s, "usage: double tap <text>");
             return acted(s.driver_.doubleTap(text));
         }},
        {"type",
         [](Shell& s, const std::string& arg) {
             const auto eq = arg.find('=');
             if (eq == std::string::npos) return usage(s, "usage: type <field>=<text>");
             return acted(s.driver_.type(fnd::text::trimWhitespace(arg.substr(0, eq)), arg.substr(eq + 1)));
         }},
        {"clear", [](Shell& s, const std::string& arg) { return acted(s.driver_.clear(arg)); }},
        {"return", [](Shell& s, const std::string&) { return acted(s.driver_.pressReturn()); }},
        {"pick", [](Shell& s, const std::string& arg) { return acted(s.driver_.pick(arg)); }},
        {"select", [](Shell& s, const std::string& arg) { return acted(s.driver_.selectRow(arg)); }},
        {"back",
         [](Shell& s, const std::string& arg) {
             // A screen that hides its navigation bar has no back button: the program's own `back`, when it added
             // one, leaves it the screen's own way.
             const auto screen = s.driver_.topScreen();
             const auto navigation = screen ? screen->navigationController() : nullptr;
             if (navigation && navigation->isNavigationBarHidden() && s.extra("back")) return added(s, "back", arg);
             return acted(s.driver_.goBack());
         }},
        {"alert", [](Shell& s, const std::string& arg) { return acted(s.driver_.pressAlertButton(arg)); }},
        {"swipe",
         [](Shell& s, const std::string& arg) {
             // swipe <left|right|up|down> [text]: on the view showing the text, else on the first paging view, else
             // across the screen.
             const auto gap = arg.find(' ');
             const std::string way = arg.substr(0, gap);
             const std::string text =
                 gap == std::string::npos ? std::string() : fnd::text::trimWhitespace(arg.substr(gap + 1));
             unsigned direction = 0;
             if (way == "left") direction = SwipeLeft;
             if (way == "right") direction = SwipeRight;
             if (way == "up") direction = SwipeUp;
             if (way == "down") direction = SwipeDown;
             if (!direction && s.extra("swipe")) return added(s, "swipe", arg);
             ViewPtr target = text.empty() ? nullptr : s.driver_.find(text);
             bool acrossScreen = false;
             if (text.empty()) {
                 for (const auto& scroll : s.driver_.findAllOf<ScrollView>())
                     if (scroll->pagingEnabled) {
                         target = scroll;
                         break;
                     }
                 // Without a paging view the finger swipes across the screen itself.
                 if (auto screen = s.driver_.topScreen(); !target && screen && screen->isViewLoaded()) {
                     target = screen->view();
                     acrossScreen = true;
                 }
             }
             if (!direction) return usage(s, "usage: swipe <left|right|up|down> [text]");
             if (!target) return failOnScreen(s, "nothing to swipe");
             bool ok = false;
             if (direction == SwipeLeft && !text.empty() && showsRow(s.driver_, text)) {
                 // A row swiped to the left shows its delete button, which is pressed, as delete <row text> does.
                 ok = s.driver_.swipeToDelete(text);
             } else {
                 ok = s.driver_.swipe(target, direction);
             }
             if (!ok && acrossScreen) return failOnScreen(s, "nothing to swipe");
             return acted(ok);
         }},
        {"step",
         [](Shell& s, const std::string& arg) {
             // step <+|-> [text]: the stepper beside the text (in its table row), else the first one on screen.
             const auto gap = arg.find(' ');
             const std::string way = arg.substr(0, gap);
             const std::string text =
                 gap == std::string::npos ? std::string() : fnd::text::trimWhitespace(arg.substr(gap + 1));
             if (way != Stepper::kPlusText && way != Stepper::kMinusText) return usage(s, "usage: step <+|-> [text]");
             const auto stepper = s.driver_.stepperNear(text);
             if (!stepper) return failOnScreen(s, "no stepper beside \"" + text + "\"");
             return acted(s.driver_.tapStepper(stepper, way == Stepper::kPlusText));
         }},
        {"pull",
         [](Shell& s, const std::string& arg) {
             // pull down (refresh) or up (load more) on the first visible paged list.
             if (arg != "down" && arg != "up") return usage(s, "usage: pull <down|up>");
             return acted(arg == "down" ? s.driver_.pullToRefresh() : s.driver_.pullToLoadMore());
         }},
        {"delete",
         [](Shell& s, const std::string& arg) {
             // delete <row text>: the row swiped to delete and its delete button pressed.
             if (arg.empty()) return usage(s, "usage: delete <row text>");
             return acted(s.driver_.swipeToDelete(arg));
         }},
        {"index",
         [](Shell& s, const std::string& arg) {
             // index <title>: the entry of a table's side index ("{search}" is the search symbol).
             if (arg.empty()) return usage(s, "usage: index <title>");
             return acted(s.driver_.tapSectionIndex(arg));
         }},
        {"date",
         [](Shell& s, const std::string& arg) {
             // date <yyyy-MM-dd>: the first visible date picker turned to that day (midnight, device time zone).
             const auto date = fnd::DateFormatter::posix("yyyy-MM-dd", fnd::DeviceLocale::timeZone()).parse(arg);
             if (!date) return usage(s, "usage: date <yyyy-MM-dd>");
             const auto picker = s.driver_.findOf<DatePicker>();
             if (!picker) return failOnScreen(s, "no visible date picker");
             return acted(s.driver_.pickDate(picker, *date));
         }},
        {"draw",
         [](Shell& s, const std::string&) {
             if (s.driver_.findAllOf<DrawingView>().empty()) return failOnScreen(s, "no drawing canvas on screen");
             return acted(drawOnCanvas(s.driver_));
         }},
        {"wait",
         [](Shell& s, const std::string& arg) {
             s.wait(arg);
             return Step::Acted;
         }},
    };
    return kTable;
}

std::vector<std::string> Shell::commandNames() const {
    std::vector<std::string> names;
    for (const auto& entry : Builtins::table()) names.emplace_back(entry.name);
    for (const auto& c : extra_) names.push_back(c.name);
    return names;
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
    using Step = Builtins::Step;
    Step step = Step::Acted;
    const auto& table = Builtins::table();
    if (const auto builtin = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.name == command; });
        builtin != table.end()) {
        step = builtin->run(*this, arg);
    } else if (const Command* added = extra(command)) {
        runAdded(*added, arg);
        driver_.settle();
    } else {
        fail("unknown command: " + command + " (help lists the commands)");
        return true;
    }
    if (step == Step::Quit) return false;
    if (step == Step::Done) return true;
    if (step == Step::NotActed) {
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
    if (editor_ && editor_->prompting() && !editor_->empty()) {
        // The half-typed line stays in sight, marked, and a new one starts below it.
        out_.flush();
        editor_->dropLine();
        return;
    }
    clearLine();
    out_ << kHowToLeave << "\n";
    out_.flush();
    redrawLine();
}

void Shell::resized() {
    if (!editor_) return;
    out_.flush();
    editor_->resized();
}

void Shell::startEditing() {
    if (!editor_ || editor_->prompting()) return;
    if (!editorReady_) {
        editorReady_ = true;
        editor_->setNames([this] { return commandNames(); });
        // The session's lines, kept in the sandbox across runs, the latest kHistoryLines of them.
        // A line of the file that holds a secret (written by hand, or by a shell that knew less) is dropped.
        const auto keep = [this](const std::string& entry) { return keptForm(entry, true) == entry; };
        const std::string notice =
            editor_->useHistoryFile(fnd::Sandbox::library() + "/" + kHistoryFile, kHistoryLines, keep);
        if (!notice.empty()) out_ << notice << "\n";
    }
    out_.flush();
    editor_->startLine();
}

void Shell::stopEditing() {
    if (editor_) editor_->stop();
}

void Shell::clearLine() {
    if (editor_) editor_->clear();
}

void Shell::redrawLine() {
    if (!editor_) return;
    out_.flush();
    editor_->redraw();
}

namespace {
// Masks the values of a URL's query fields that carry a token ("token=…", "sessionToken=…") in the line.
std::string maskTokens(std::string line) {
    for (size_t eq = line.find('='); eq != std::string::npos; eq = line.find('=', eq + 1)) {
        size_t name = eq;
        while (name > 0 && std::string_view("?&; ").find(line[name - 1]) == std::string_view::npos) --name;
        if (!fnd::text::lowercase(line.substr(name, eq - name)).ends_with("token")) continue;
        const size_t end = std::min(line.find_first_of("&# ", eq + 1), line.size());
        line.replace(eq + 1, end - eq - 1, Shell::kMasked);
    }
    return line;
}
}  // namespace

void Shell::noteFields() const {
    for (const auto& field : driver_.findAllOf<TextField>()) {
        for (const std::string& name : {field->placeholder(), field->accessibilityLabel()}) {
            if (name.empty()) continue;
            const auto known = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == name; });
            if (known == fields_.end()) {
                fields_.emplace_back(name, field->isSecureTextEntry());
            } else {
                known->second = known->second || field->isSecureTextEntry();
            }
        }
    }
}

bool Shell::namesASecret(const std::string& name) {
    const std::string lower = fnd::text::lowercase(name);
    for (const char* word : {"密码", "口令", "password", "passwd"})
        if (lower.find(word) != std::string::npos) return true;
    // "pin" as a word of its own (not within "shopping").
    for (size_t at = lower.find("pin"); at != std::string::npos; at = lower.find("pin", at + 1)) {
        const auto letter = [&lower](size_t i) { return i < lower.size() && std::isalpha(static_cast<unsigned char>(lower[i])); };
        if ((at == 0 || !letter(at - 1)) && !letter(at + 3)) return true;
    }
    return false;
}

std::optional<std::string> Shell::keptForm(const std::string& raw) const { return keptForm(raw, false); }

std::optional<std::string> Shell::keptForm(const std::string& raw, bool unknownFieldKept) const {
    const std::string line = fnd::text::trimWhitespaceAndNewlines(raw);
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : fnd::text::trimWhitespace(line.substr(space + 1));
    if (const auto eq = arg.find('='); command == "type" && eq != std::string::npos) {
        // Typed into a field of a secret: the field kept, its text not.
        const std::string name = fnd::text::trimWhitespace(arg.substr(0, eq));
        noteFields();
        const auto known = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == name; });
        const bool onScreen = driver_.findField(name) != nullptr;
        if ((known != fields_.end() && known->second) || namesASecret(name))
            return command + " " + arg.substr(0, eq + 1) + kMasked;
        if (known == fields_.end() && !onScreen && !unknownFieldKept) return std::nullopt;
    } else if (const Command* added = extra(command); added && added->secret && !arg.empty()) {
        return command + " " + kMasked;
    }
    return maskTokens(line);
}

std::optional<std::string> Shell::typedLine() {
    startEditing();
    while (editor_) {
        if (inputEnded_) editor_->setInputEnded();
        if (auto line = editor_->takeLine()) {
            if (const auto kept = keptForm(*line); kept && !kept->empty()) {
                if (const std::string notice = editor_->remember(*kept); !notice.empty()) {
                    out_ << notice << "\n";
                    out_.flush();
                }
            }
            return line;
        }
        if (editor_->ended() || editor_->inputEnded()) {
            editor_->endLine();
            inputEnded_ = inputEnded_ || editor_->inputEnded();
            return std::nullopt;
        }
        if (takeInterrupt()) {
            interruptedAtPrompt();
        } else if (takeAll(resize_)) {
            resized();
        } else if (editor_->readTerminal() || editor_->hasKeys()) {
            // What has come, one read of it at a time, with the application's loop turning between two.
            const bool took = editor_->takeKeys();
            if (editor_->prompting()) {
                turn(0);
                // Bytes that make no whole key yet wait for the rest.
                if (!took && !pending(input_)) runUntilInput();
            }
        } else if (!editor_->inputEnded()) {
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
