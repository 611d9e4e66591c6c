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
//   wait <seconds>          let time pass
//   show                    show the screen (with frames)
//   help, quit
#include <iosfwd>
#include <string>

#include "platform/ui/Driver.h"

namespace ui {

class Shell {
public:
    Shell(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    // Shows the screen, then runs commands until "quit" or the end of the input.
    void run();
    // One command line; false when it asks to quit.
    bool execute(const std::string& line);
    void printScreen(bool frames = false);

private:
    std::istream& in_;
    std::ostream& out_;
    Driver driver_;
};

}  // namespace ui
