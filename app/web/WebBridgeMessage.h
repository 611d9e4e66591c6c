#pragma once
// The page-to-native message of the web screens: a frame URL "zkurl://?json=" + the JSON object
// {"function": name, "argument": value}, and the answers native code evaluates in the page, which carry a
// dictionary's JSON text inside a single-quoted script string.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

struct WebBridgeMessage {
    static constexpr std::string_view kScheme = "zkurl";
    static constexpr std::string_view kMarker = "zkurl://?json=";

    std::string function;
    fnd::Value argument;  // null when the page passed null, nil when it passed none

    // Whether the URL's scheme is exactly "zkurl" (case-sensitive): the load is a message, never a page.
    static bool isMessageURL(std::string_view url);
    // The message of a "zkurl" URL: escapes decoded as UTF-8, every marker removed, the rest a JSON object
    // with a text "function". Nothing for another scheme, a broken escape, bad JSON or no function name.
    static std::optional<WebBridgeMessage> decode(std::string_view url);

    // The compact JSON text of the dictionary (JSONString:).
    static std::string JSONString(const fnd::Value& dictionary);
    // The text as the body of a single-quoted script string: backslash, single quote, CR, LF, U+2028, U+2029 and
    // "</" escaped, so that the page receives exactly the text.
    static std::string escapeForScriptString(std::string_view text);
    // The answer script: the format with its "%@" replaced by the escaped JSON text of the dictionary
    // ("makeOrderBack('%@');").
    static std::string answerScript(std::string_view format, const fnd::Value& dictionary);
};
