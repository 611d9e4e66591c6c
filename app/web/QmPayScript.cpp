/*
 * Generates the script that gives a page its qmpay object, and models a call of that object from
 * native code. The message format is written twice, in messageText and in the functions
 * injectionScript generates, so a change to one must be made in the other.
 */
#include "app/web/QmPayScript.h"

#include "app/web/WebBridgeMessage.h"
#include "platform/ui/WebView.h"

// A Spliced argument must itself be JSON: makeOrder with {"id":7} gives
// {"function":"makeOrder:","argument":{"id":7}}.
std::string QmPayScript::messageText(const ScriptFunction& function, std::string_view argument) {
    std::string text = "{\"function\":\"" + std::string(function.function) + "\",\"argument\":";
    switch (function.argument) {
        case ScriptFunction::Argument::None: text += "null"; break;
        case ScriptFunction::Argument::Spliced: text += argument; break;
        case ScriptFunction::Argument::Quoted: text += "\"" + std::string(argument) + "\""; break;
    }
    return text + "}";
}

std::string QmPayScript::injectionScript(std::span<const ScriptFunction> functions) {
    std::string source(kDefinition);
    // Attaching the frame starts the load that carries the message; the element has no further use
    // and is removed at once.
    source +=
        "function js2native(arg){var f=document.createElement('iframe');"
        "f.setAttribute('src','" + std::string(WebBridgeMessage::kMarker) + "'+arg);"
        "f.setAttribute('style','display:none;');document.body.appendChild(f);"
        "f.parentNode.removeChild(f);f=null;}";
    for (const ScriptFunction& f : functions) {
        const std::string head = "{\"function\":\"" + std::string(f.function) + "\",\"argument\":";
        // For goHome this yields
        // qmpay.goHome=function(a){js2native('{"function":"goHome","argument":null}');};
        source += "qmpay." + std::string(f.name) + "=function(a){js2native('" + head;
        switch (f.argument) {
            case ScriptFunction::Argument::None: source += "null}');};"; break;
            case ScriptFunction::Argument::Spliced: source += "'+a+'}');};"; break;
            case ScriptFunction::Argument::Quoted: source += "\"'+a+'\"}');};"; break;
        }
    }
    // The source travels as a single-quoted string inside this outer script, so its own quotes
    // must be escaped: 'iframe' becomes \'iframe\'.
    return "var h=document.getElementsByTagName('head')[0];if(h){var s=document.createElement('script');"
           "s.type='text/javascript';s.text='" + WebBridgeMessage::escapeForScriptString(source) +
           "';h.appendChild(s);}";
}

bool QmPayScript::pageCalls(ui::WebView& webView, std::span<const ScriptFunction> functions, std::string_view name,
                            std::string_view argument) {
    for (const ScriptFunction& f : functions) {
        if (f.name != name) continue;
        return webView.pageLoadsFrame(kDefinition, std::string(WebBridgeMessage::kMarker) + messageText(f, argument));
    }
    return false;
}
