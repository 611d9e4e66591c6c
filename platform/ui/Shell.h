#pragma once
// The simulator shell: shows the key window as text, reads a command, acts through the UI driver, and
// shows the screen again. Commands (one per line; '#' starts a comment):
//
//   tap <text>              tap the view showing the text
//   tap <text> #<n>         tap the n-th view (from 1) showing the text, when several do
//   type <field>=<text>     type into the field named by its placeholder, label or text
//   clear <field>           delete the field's text
//   return                  the return key of the field being edited
//   pick <title>            turn a picker to the row with the title
//   select <text>           select the table row showing the text
//   back                    the top screen's back button
//   alert <button>          press the button of the alert or action sheet
//   swipe <way> [text]      swipe left, right, up or down on the view showing the text (else a paging view)
//   step +|- [text]         step the stepper beside the text (in its table row) up or down
//   pull down|up            pull the first visible paged list down (refresh) or up (load more)
//   date <yyyy-MM-dd>       turn the first visible date picker to that day
//   draw                    a stroke across the drawing canvas on screen (a signature)
//   wait <seconds>          let time pass (where the time passing is the point, as a time-out)
//   wait for <text>         let time pass until the screen shows the text (a view, an alert or an action sheet
//                           showing it), returning as soon as it does
//   wait while <text>       let time pass until the screen no longer shows the text
//   wait for list loaded    let time pass until no paged list on screen is refreshing or loading more
//   wait for <state> <arg>  let time pass until a state the program added holds (see addState)
//                           Each waits at most 30 s, or the seconds of "within <seconds>" at the end of the
//                           line; then the step fails with the screen as it stands.
//   show                    show the screen (with frames)
//   help, quit
//
// A step fails when it cannot do what it says: an unknown command, a usage error, a driver action that
// finds nothing to act on, a wait whose condition does not hold within its bound, or an added command that
// reports a line starting with "!". Run as a script, the first failed step ends the run and is kept in
// failure(), with the screen it left, for the program to exit with it named.
//
// The program may add commands of its own (a simulated world beside the application): each has a name, one
// help line and a handler, and runs on the main thread between loop turns like the commands above. A
// built-in command keeps the lines it understands; `swipe` with no direction goes to an added `swipe`, and
// `back` on a screen that hides its navigation bar to an added `back`.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/Driver.h"

namespace ui {

class LineEditor;

class Shell {
public:
    // Runs an added command with the rest of its line; what it reports goes to `out`, one line per fact.
    using Handler = std::function<void(const std::string& arg, std::ostream& out)>;
    struct Command {
        std::string name;
        std::string help;  // "plug <reader>   a jack reader into the simulated jack"
        Handler handler;
        bool secret = false;  // its argument is a secret (a PIN, a password): the history keeps it masked
    };
    // Said of an added command whose argument is a secret.
    static constexpr bool kSecretArgument = true;

    // A state of the program's own world that `wait for <name> <arg>` waits for: given the rest of the line,
    // says whether it holds now and writes the state as it stands in one line (shown when the wait fails), or
    // a line starting with "!" when the argument is not understood (the step then fails at once).
    using Probe = std::function<bool(const std::string& arg, std::ostream& state)>;

    // A step that failed: its line in the input (from 1), the line as read, the reason shown and the screen
    // (as text, without frames) when it failed.
    struct Failure {
        int line = 0;
        std::string step;
        std::string reason;
        std::string screen;
    };

    // Beside the program's own states the shell names one of the screen's: "wait for list loaded" waits until
    // no paged list on screen is refreshing or loading more.
    // Lines read from a stream (a script file) run one after another without pause: between two steps
    // nothing runs.
    Shell(std::istream& in, std::ostream& out);
    // Lines read from a file descriptor (a terminal or a pipe) run as they come: while no whole line has come,
    // the application runs on as the phone would, and when the screen has changed (another screen on top, an
    // alert, an action sheet or an overlay come or gone, or another text in one of them) and held still for
    // kHoldStill, it is shown again. Lines that have already come run one after another, as a script's.
    // At a terminal the line is edited as it is typed (LineEditor: cursor keys, Backspace and Ctrl-H, Tab
    // completing a command's name, the history, any length), behind a prompt that a screen shown meanwhile leaves
    // below itself with the half-typed line; a paste goes into the line a read at a time, the application running
    // on between two; and `wait for <text>` also finds a text shown on a screen printed since the line before was
    // typed (what the person has seen, such as an overlay already gone). The history is kept in the sandbox
    // (kHistoryFile under Library, see ShellHistory), its latest kHistoryLines lines with no secret in them
    // (keptForm), for the next shell and the next run.
    Shell(int input, std::ostream& out);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // A descriptor that becomes readable when the person asks to stop (Ctrl-C at a terminal: the program
    // reads its signal so, and the signal itself ends nothing). A wait under way ends at once and the next
    // line is read; while a line is awaited, the half-typed line is dropped, or with none the shell says how
    // to leave. What the descriptor holds is read off.
    void setInterrupt(int fd) { interrupt_ = fd; }
    // A descriptor that becomes readable when the terminal's size has changed (the program reads SIGWINCH so):
    // the half-typed line is drawn again at the new width. What it holds is read off.
    void setResize(int fd) { resize_ = fd; }

    // Whether the first failed step ends the run (a script); typed by a person, the shell goes on.
    void setStopAtFailure(bool stop) { stopAtFailure_ = stop; }
    // Off: the screen is not printed after each step (a script whose output is not read, run many times); the
    // fields it shows are still noted, and `show` still prints it.
    void setShowsScreens(bool shows) { showsScreens_ = shows; }
    // Shows the screen and how to list the commands, then runs commands until "quit", the end of the input
    // or, when set so, the first failed step.
    void run();
    // One command line; false when it asks to quit.
    bool execute(const std::string& line);
    // Ends the run once the command now running is done, as "quit" does (an added command that ends it).
    void stop() { stopRequested_ = true; }
    // The line of the input read last (from 1); lines the program read before run() are counted by
    // skipLines().
    int lineNumber() const { return lineNumber_; }
    void skipLines(int lines) { lineNumber_ += lines; }
    // The first step that failed, if one did.
    const std::optional<Failure>& failure() const { return failure_; }
    void printScreen(bool frames = false);
    // The screen as printScreen shows it.
    std::string screenText(bool frames = false) const;
    // Adds (or replaces) a command of the program's own; `secret` when its argument is one (kSecretArgument).
    void addCommand(std::string name, std::string help, Handler handler, bool secret = false);
    // The names of the commands a line may start with, the shell's own and the added ones: what Tab completes.
    std::vector<std::string> commandNames() const;
    // The line as the history keeps it: no secret in it; nothing when it is not kept. A secret is known by its
    // meaning, whatever is on screen when the line is typed: the text typed into a field that is secure or names a
    // password or a PIN (on screen, on a screen shown before, or by its name alone), the argument of an added
    // command that is a secret, and the value of a URL's token field are kept as kMasked. A `type` line whose
    // field is found nowhere (not on screen, on no screen shown, naming no secret) is not kept: it may be a
    // secret typed where its field is not.
    std::optional<std::string> keptForm(const std::string& line) const;
    // Whether a field of that name (placeholder or label) takes a password or a PIN by its name alone.
    static bool namesASecret(const std::string& name);
    // Adds (or replaces) a state of the program's own that `wait for <name> <arg>` waits for; its help line
    // is listed with the commands.
    void addState(std::string name, std::string help, Probe probe);

    // How long a waiting step waits at most unless its line says "within <seconds>".
    static constexpr double kWaitBound = 30;
    // How long a change on screen holds still before the shell, waiting for a line, shows it: a state that
    // passes sooner (an overlay up for a moment) is not shown.
    static constexpr double kHoldStill = 0.3;
    // The lines typed at a terminal that are kept, and where in the sandbox's Library (see ShellHistory).
    static constexpr int kHistoryLines = 500;
    static constexpr const char* kHistoryFile = "shell_history";
    // What a secret is kept as in the history.
    static constexpr const char* kMasked = "***";

private:
    // The states of the screen that `wait for` names beside the program's.
    void addScreenStates();
    const Command* extra(const std::string& name) const;
    void printHelp();
    // Writes a failure line ("! reason") and notes the step's failure.
    void fail(const std::string& reason);
    // Runs an added command, passing on what it reports; a line starting with "!" fails the step.
    void runAdded(const Command& command, const std::string& arg);
    // wait <seconds>, wait for <text>, wait while <text>, wait for <state> <arg>.
    void wait(const std::string& arg);
    // The next line of the input; none at its end.
    std::optional<std::string> nextLine();
    // Reads what the descriptor holds now: false when it holds nothing yet.
    bool readInput();
    // Lets the application run until the descriptor has something to read, showing the screen when what is
    // on it has changed and held still.
    void runUntilInput();
    // One turn of the application's loop for the seconds, then the screen shown when it has changed and held
    // still.
    void turn(double seconds);
    // What, changed, is shown while the shell waits for a line: the top screen and its title, and the alerts,
    // action sheets and overlays with their texts.
    std::string scene() const;
    // Reads off what the interrupt descriptor holds: true when it held something (the person asked to stop).
    bool takeInterrupt();
    // The interrupt while a line is awaited: the half-typed line dropped, or the way to leave said.
    void interruptedAtPrompt();
    // At a terminal: the line editor draws its prompt (at the first line, it reads the history file).
    void startEditing();
    void stopEditing();
    std::optional<std::string> typedLine();
    // The terminal's size changed: the half-typed line drawn again at the new width.
    void resized();
    // Takes the prompt and the half-typed line off the terminal, so that what is printed next starts where the
    // prompt did; redrawLine draws them again below it.
    void clearLine();
    void redrawLine();
    // Shows the screen as it has changed by itself (below which the half-typed line is drawn again).
    void showChangedScreen();
    // Notes the texts now on screen as seen by the person (a screen printed at a terminal).
    void noteSeenTexts();
    // Notes the fields now on screen by their names, and whether each is secure.
    void noteFields() const;
    // The kept form of a line; with `unknownFieldKept`, a `type` line whose field is found nowhere is kept as it
    // stands (a line of the history file, kept by a shell that saw its field).
    std::optional<std::string> keptForm(const std::string& line, bool unknownFieldKept) const;

    // The shell's own commands (Shell.cpp).
    struct Builtins;

    std::unique_ptr<LineEditor> editor_;  // at a terminal
    bool editorReady_ = false;            // its names and history given
    int interrupt_ = -1;
    int resize_ = -1;
    std::vector<std::string> seenSinceLine_;  // texts on the screens printed since the line now read
    std::vector<std::string> seenBefore_;     // ... since the line before it
    mutable std::vector<std::pair<std::string, bool>> fields_;  // the fields seen by name, and whether secure

    struct State {
        std::string name;
        std::string help;
        Probe probe;
    };

    std::istream* in_ = nullptr;
    int input_ = -1;
    std::string unread_;      // read from the descriptor, not yet run
    bool inputEnded_ = false;
    std::string shownScene_;  // the scene when the screen was last shown
    std::string seen_;        // the scene as last looked at, and since when it has stood
    fnd::TimePoint seenSince_{};
    std::ostream& out_;
    Driver driver_;
    std::vector<Command> extra_;
    std::vector<State> states_;
    bool stopAtFailure_ = false;
    bool showsScreens_ = true;
    bool stopRequested_ = false;
    int lineNumber_ = 0;
    std::string step_;
    bool stepFailed_ = false;
    std::optional<Failure> failure_;
};

}  // namespace ui
