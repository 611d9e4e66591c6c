#pragma once
// The simulator shell: shows the key window as text, reads a command, acts through the UI driver, and
// shows the screen again. Commands (one per line; '#' starts a comment):
//
//   tap <text>              tap the view showing the text
//   type <field>=<text>     type into the field named by its placeholder, label or text
//   clear <field>           delete the field's text
//   return                  the return key of the field being edited
//   pick <title>            turn a picker to the row with the title
//   select <text>           select the table row showing the text
//   back                    the top screen's back button
//   alert <button>          press the button of the alert or action sheet
//   swipe <way> [text]      swipe left, right, up or down on the view showing the text (else a paging view)
//   pull down|up            pull the first visible paged list down (refresh) or up (load more)
//   date <yyyy-MM-dd>       turn the first visible date picker to that day
//   wait <seconds>          let time pass
//   show                    show the screen (with frames)
//   help, quit
//
// The program may add commands of its own (a simulated world beside the application): each has a name, one
// help line and a handler, and runs on the main thread between loop turns like the commands above. A
// built-in command keeps the lines it understands; `swipe` with no direction goes to an added `swipe`.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/ui/Driver.h"

namespace ui {

class Shell {
public:
    // Runs an added command with the rest of its line; what it reports goes to `out`, one line per fact.
    using Handler = std::function<void(const std::string& arg, std::ostream& out)>;
    struct Command {
        std::string name;
        std::string help;  // "plug <reader>   a jack reader into the simulated jack"
        Handler handler;
    };

    Shell(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    // Shows the screen, then runs commands until "quit" or the end of the input.
    void run();
    // One command line; false when it asks to quit.
    bool execute(const std::string& line);
    void printScreen(bool frames = false);
    // Adds (or replaces) a command of the program's own.
    void addCommand(std::string name, std::string help, Handler handler);

private:
    const Command* extra(const std::string& name) const;
    void printHelp();

    std::istream& in_;
    std::ostream& out_;
    Driver driver_;
    std::vector<Command> extra_;
};

}  // namespace ui
