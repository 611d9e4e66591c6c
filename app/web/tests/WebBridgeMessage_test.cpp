/*
 * Checks the text exchanged between a page and the app, in both directions, without loading a
 * page. Towards the app, QmPayScript builds a message, the engine's escaping turns it into a URL,
 * and WebBridgeMessage::decode recovers the function and its argument. Towards the page,
 * answerScript places a dictionary's JSON in a single-quoted script string, which readScriptString
 * reads back as a script engine would.
 */
#include "app/web/WebBridgeMessage.h"

#include <gtest/gtest.h>

#include "app/web/QmPayScript.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/ui/WebView.h"

namespace {

// How a script engine reads a single-quoted string literal's body; nothing when the body would end the
// literal early or break the line.
std::optional<std::string> readScriptString(std::string_view body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Only an unescaped quote gets here: for an escaped one, the backslash branch below steps
        // over the character that follows.
        if (c == '\'' || c == '\n' || c == '\r') return std::nullopt;
        // These are U+2028 and U+2029 in UTF-8. JavaScript before ES2019 treats both as line ends
        // even inside a string, so the body must hold them as escapes.
        if (body.substr(i).starts_with("\xE2\x80\xA8") || body.substr(i).starts_with("\xE2\x80\xA9")) return std::nullopt;
        if (body.substr(i).starts_with("</")) return std::nullopt;  // would close the page's script element
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end would escape the closing quote and leave the literal open.
        if (++i >= body.size()) return std::nullopt;
        switch (body[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'u': {
                const std::string hex(body.substr(i + 1, 4));
                fnd::text::appendUtf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
                i += 4;
                break;
            }
            // An escaped character without a meaning of its own here stands for itself, which
            // covers the quote, the backslash and the slash.
            default: out += body[i];
        }
    }
    return out;
}

TEST(WebBridgeMessage, DecodesOnlyZkurlMessagesWithAFunctionName) {
    struct Case {
        const char* url;
        const char* function;  // nullptr: no message
        const char* argument;  // JSON of the argument
    };
    // Escaped and raw URLs are both decoded, and a colon at the end of a function name stays part
    // of it. A missing argument gives the same null as an explicit one. The marker is matched in
    // lower case only, and the function must be a non-empty string. The last two rows hold a
    // broken escape and a byte that is not UTF-8.
    const Case kCases[] = {
        {"zkurl://?json=%7B%22function%22:%22getUserInfo%22,%22argument%22:null%7D", "getUserInfo", "null"},
        {"zkurl://?json={\"function\":\"makeOrder:\",\"argument\":{\"amt\":1}}", "makeOrder:", "{\"amt\":1}"},
        {"zkurl://?json=%7B%22function%22:%22openNewPage:%22,%22argument%22:%22%E4%B8%AD%22%7D", "openNewPage:",
         "\"中\""},
        // Every marker goes, one inside a value too.
        {"zkurl://?json={\"function\":\"goHome\",\"argument\":\"azkurl://?json=b\"}", "goHome", "\"ab\""},
        {"zkurl://?json={\"function\":\"goHome\"}", "goHome", "null"},
        {"ZKURL://?json={\"function\":\"goHome\"}", nullptr, ""},
        {"https://a.test/?json={\"function\":\"goHome\"}", nullptr, ""},
        {"zkurl://?json={\"argument\":1}", nullptr, ""},
        {"zkurl://?json={\"function\":7}", nullptr, ""},
        {"zkurl://?json={\"function\":\"\"}", nullptr, ""},
        {"zkurl://?json=[1]", nullptr, ""},
        {"zkurl://?json={\"function\":\"a\",\"argument\":\"x\"y\"}", nullptr, ""},  // a quote in a page's URL
        {"zkurl://?json=%7B%zz", nullptr, ""},
        {"zkurl://?json=%FF", nullptr, ""},
    };
    for (const auto& c : kCases) {
        auto message = WebBridgeMessage::decode(c.url);
        ASSERT_EQ(message.has_value(), c.function != nullptr) << c.url;
        if (!message) continue;
        EXPECT_EQ(message->function, c.function) << c.url;
        // The argument is wrapped in a one-element array so that a bare null or string is written
        // inside a container: the first row compares [null] with [null].
        EXPECT_EQ(fnd::Json::write(fnd::Value(fnd::Array{message->argument})), std::string("[") + c.argument + "]")
            << c.url;
    }
}

TEST(WebBridgeMessage, AnswersKeepEveryTextInsideTheScriptStringAndThePageReadsItBack) {
    // Each value but the last holds something that could end or upset a quoted script string. The
    // separator text is split after \xA8 because C++ would otherwise read the a that follows as
    // one more hex digit.
    const std::string kValues[] = {
        "it's", "line\nbreak\r", "back\\slash", "\"quoted\"", "sep\xE2\x80\xA8" "ara\xE2\x80\xA9tor", "</script>", "中文",
    };
    for (const std::string& value : kValues) {
        const fnd::Value dictionary{{"v", value}};
        const std::string script = WebBridgeMessage::answerScript("back('%@');", dictionary);
        ASSERT_TRUE(script.starts_with("back('") && script.ends_with("');")) << script;
        // The opening back(' has 6 characters and the closing '); has 3, so size - 9 characters
        // from position 6 are the literal's body.
        auto read = readScriptString(std::string_view(script).substr(6, script.size() - 9));
        ASSERT_TRUE(read) << script;
        EXPECT_EQ(*read, WebBridgeMessage::JSONString(dictionary)) << script;
        EXPECT_EQ(fnd::Json::read(*read).value(), dictionary) << script;
    }
}

TEST(WebBridgeMessage, ThePageScriptBuildsMessagesByConcatenation) {
    // One function of each argument kind: None sends null whatever it is given, Spliced inserts
    // the argument as raw JSON, and Quoted puts it between quotes. The first name is the page's,
    // the second the one sent in the message.
    const ScriptFunction none{"getUserInfo", "getUserInfo", ScriptFunction::Argument::None};
    const ScriptFunction spliced{"makeOrder", "makeOrder:", ScriptFunction::Argument::Spliced};
    const ScriptFunction quoted{"qmnewpage", "openNewPage:", ScriptFunction::Argument::Quoted};
    EXPECT_EQ(QmPayScript::messageText(none, "ignored"), "{\"function\":\"getUserInfo\",\"argument\":null}");
    EXPECT_EQ(QmPayScript::messageText(spliced, "{\"amt\":1}"), "{\"function\":\"makeOrder:\",\"argument\":{\"amt\":1}}");
    EXPECT_EQ(QmPayScript::messageText(quoted, "https://a/\"x"),
              "{\"function\":\"openNewPage:\",\"argument\":\"https://a/\"x\"}")
        << "the URL is not escaped, so a quote in it breaks the message";
    // What the page sends, as the engine escapes it, decodes to the message.
    const std::string url = ui::WebView::escapeAsEngine(std::string(WebBridgeMessage::kMarker) +
                                                        QmPayScript::messageText(spliced, "{\"name\":\"李 四\"}"));
    auto message = WebBridgeMessage::decode(url);
    ASSERT_TRUE(message) << url;
    EXPECT_EQ(message->argument["name"].stringValue(), "李 四");

    const ScriptFunction table[] = {none, spliced, quoted};
    const std::string injection = QmPayScript::injectionScript(table);
    EXPECT_NE(injection.find(QmPayScript::kDefinition), std::string::npos);
    for (const char* name : {"qmpay.getUserInfo=", "qmpay.makeOrder=", "qmpay.qmnewpage=", "js2native"})
        EXPECT_NE(injection.find(name), std::string::npos) << name;
    EXPECT_NE(injection.find("getElementsByTagName('head')[0];if(h)"), std::string::npos) << "no head, no script";
}

}  // namespace
