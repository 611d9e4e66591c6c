#pragma once
// The page-side script object `qmpay` that the bridge screens inject after every finished load: one
// function per entry of the screen's table, each sending a WebBridgeMessage through `js2native`, which
// loads a hidden frame with "zkurl://?json=" + the message text. The message text is built by string
// concatenation: the argument goes in exactly as the page passed it.
#include <span>
#include <string>
#include <string_view>

namespace ui {
class WebView;
}

struct ScriptFunction {
    enum class Argument {
        None,     // "argument": null
        Spliced,  // the page's text as it stands (an object's JSON text)
        Quoted,   // the page's text between double quotes, not escaped
    };
    std::string_view name;      // qmpay.<name>
    std::string_view function;  // the message's "function"
    Argument argument;
};

class QmPayScript {
public:
    // Text that a script defining the object contains; the page model looks for it.
    static constexpr std::string_view kDefinition = "var qmpay=function(){};";

    // The script evaluated in the page: it appends a script element with the object's source to the
    // document's first "head" element, when there is one.
    static std::string injectionScript(std::span<const ScriptFunction> functions);
    // The message text that qmpay.<function.name>(argument) sends.
    static std::string messageText(const ScriptFunction& function, std::string_view argument);
    // What the page does when its code calls qmpay.<name>(argument): false when the object was not injected
    // into the current page or has no such function.
    static bool pageCalls(ui::WebView& webView, std::span<const ScriptFunction> functions, std::string_view name,
                          std::string_view argument = {});
};
