/*
 * Reads deployment settings, either as plain text or as a list parsed from that text.
 */
#include "app/web/WebSettings.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

namespace web {

std::string setting(std::string_view key) { return fnd::Settings::current().text(key).value_or(""); }

std::vector<std::string> settingList(std::string_view key) {
    std::vector<std::string> out;
    // The list is itself stored as text: ["a",1,"b"] gives "a" and "b".
    auto json = fnd::Json::read(setting(key));
    if (!json || !json->array()) return out;
    for (const fnd::Value& entry : *json->array())
        if (entry.isText()) out.push_back(entry.stringValue());
    return out;
}

}  // namespace web
