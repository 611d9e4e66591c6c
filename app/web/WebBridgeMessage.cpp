/*
 * Reads the messages pages send and writes the scripts that answer them. Incoming URLs are
 * unescaped, stripped of the marker and parsed as JSON; outgoing dictionaries become JSON, are
 * escaped for a script string and put into the answer format.
 */
#include "app/web/WebBridgeMessage.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

bool WebBridgeMessage::isMessageURL(std::string_view url) {
    const size_t colon = url.find(':');
    return colon != std::string_view::npos && url.substr(0, colon) == kScheme;
}

std::optional<WebBridgeMessage> WebBridgeMessage::decode(std::string_view url) {
    if (!isMessageURL(url)) return std::nullopt;
    // Decoding comes before the marker search, so a marker written with escapes is found too.
    auto text = fnd::text::percentDecode(url);
    if (!text) return std::nullopt;
    // Every marker goes, also one the page wrote inside a value.
    for (size_t at = text->find(kMarker); at != std::string::npos; at = text->find(kMarker, at)) {
        // The search resumes at the same position, so a marker directly behind the erased one goes
        // as well.
        text->erase(at, kMarker.size());
    }
    auto json = fnd::Json::read(*text);
    // "zkurl:abc" passes the scheme test but holds no marker and ends here, since the whole text
    // is not JSON.
    if (!json || !json->isDictionary()) return std::nullopt;
    const fnd::Value& function = (*json)["function"];
    if (!function.isText() || function.stringValue().empty()) return std::nullopt;
    return WebBridgeMessage{function.stringValue(), (*json)["argument"]};
}

std::string WebBridgeMessage::JSONString(const fnd::Value& dictionary) { return fnd::Json::write(dictionary); }

std::string WebBridgeMessage::escapeForScriptString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // char may be signed, and then a comparison with 0xE2 would never match.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '<':
                // Only the backslash is added here; the next pass appends the slash, giving "<\/",
                // which a script string reads as "</".
                out += (i + 1 < text.size() && text[i + 1] == '/') ? "<\\" : "<";
                break;
            default:
                // U+2028 and U+2029 end a line inside a script string: E2 80 A8 / E2 80 A9.
                if (at(i) == 0xE2 && i + 2 < text.size() && at(i + 1) == 0x80 &&
                    (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {
                    out += at(i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Skips the two remaining bytes of the character, which the escape already
                    // covers.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string WebBridgeMessage::answerScript(std::string_view format, const fnd::Value& dictionary) {
    std::string script(format);
    const size_t at = script.find("%@");
    // Only the first "%@" is filled: "f('%@')" with {"n":"O'K"} gives f('{"n":"O\'K"}'). A format
    // without it is returned unchanged.
    if (at != std::string::npos) script.replace(at, 2, escapeForScriptString(JSONString(dictionary)));
    return script;
}
