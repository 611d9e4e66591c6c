#pragma once
// The screen as text: the visible view tree as indented lines (class, texts, frame, state), the alerts and
// action sheets after it. Used by the simulator shell and handy in test failure messages.
#include <string>
#include <vector>

namespace ui {

class View;

class Renderer {
public:
    struct Options {
        bool frames = true;
        bool hiddenViews = false;  // include hidden views (marked "hidden")
    };
    // The tree under the view.
    static std::vector<std::string> lines(const View& root, const Options& options);
    static std::vector<std::string> lines(const View& root) { return lines(root, Options{}); }
    // The visible windows (lowest first), then the visible alerts and action sheets.
    static std::vector<std::string> screenLines(const Options& options);
    static std::vector<std::string> screenLines() { return screenLines(Options{}); }
    static std::string screen(const Options& options);
    static std::string screen() { return screen(Options{}); }
    // One view's own line without indentation.
    static std::string line(const View& view, const Options& options);
};

}  // namespace ui
