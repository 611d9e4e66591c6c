/*
 * Turns view trees into text, one line per view, by walking each tree depth first and letting
 * line() build each entry. A full screen is put together in a fixed order: windows, the input
 * views of the edited text field, action sheets, then alerts. Every view supplies its own texts
 * and state words, so this code needs to know few view classes.
 */
#include "platform/ui/Renderer.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Escapes line breaks and quotes so that a text cannot spread a view over several lines or end its
// quotation early.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

void walk(const View& view, int depth, const Renderer::Options& options, std::vector<std::string>& out) {
    bool invisible = view.isHidden() || view.alpha() < 0.01;
    // Skips the whole subtree, since nothing under an invisible view can show. Nearly transparent
    // views, with alpha below 0.01, count as invisible.
    if (invisible && !options.hiddenViews) return;
    out.push_back(std::string(size_t(depth) * 2, ' ') + Renderer::line(view, options));
    // Some views speak for their children through texts(), and listing the children as well would
    // repeat them.
    if (!view.showsSubviews()) return;
    for (auto& s : view.subviews()) walk(*s, depth + 1, options, out);
}
}  // namespace

std::string Renderer::line(const View& view, const Options& options) {
    // A registered name takes precedence over the class name.
    auto registered = fnd::Registry::nameOf(view);
    std::string text = registered ? *registered : std::string(view.className());
    for (auto& t : view.texts()) {
        text += ' ';
        text += quote(t);
    }
    if (options.frames) {
        text += ' ';
        text += describe(view.frame());
    }
    std::vector<std::string> parts;
    view.describe(parts);
    // Added after the view's own words. A view both hidden and transparent is marked only as
    // hidden.
    if (view.isHidden()) parts.push_back("hidden");
    else if (view.alpha() < 0.01) parts.push_back("transparent");
    for (auto& p : parts) text += " " + p;
    return text;
}

std::vector<std::string> Renderer::lines(const View& root, const Options& options) {
    std::vector<std::string> out;
    walk(root, 0, options, out);
    return out;
}

std::vector<std::string> Renderer::screenLines(const Options& options) {
    // Runs before the trees are read, so the lines show the views as that pass leaves them.
    View::runDisplayPass();
    std::vector<std::string> out;
    auto app = Application::shared();
    for (auto& w : app->windows()) {
        auto part = lines(*w, options);
        out.insert(out.end(), part.begin(), part.end());
    }
    // What shows in place of the keyboard while a field with an input view is edited.
    if (auto field = std::dynamic_pointer_cast<TextField>(Responder::currentFirstResponder())) {
        // The accessory view comes first, then the input view; either may be null. Both are
        // rendered as roots, without indentation.
        for (auto& input : {field->inputAccessoryView(), field->inputView()}) {
            if (!input) continue;
            auto part = lines(*input, options);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    // Sheets and alerts get a single line each, without frame or subviews, whatever options the
    // caller passed.
    for (auto& s : app->visibleActionSheets()) out.push_back(line(*s, Options{false, false}));
    for (auto& a : app->visibleAlerts()) out.push_back(line(*a, Options{false, false}));
    return out;
}

std::string Renderer::screen(const Options& options) {
    std::string out;
    // Every line ends with a line break, the last one too; with no lines the result is empty.
    for (auto& l : screenLines(options)) out += l + "\n";
    return out;
}

}  // namespace ui
