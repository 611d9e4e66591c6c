#include "app/web/WebSettings.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

namespace web {

std::string setting(std::string_view key) { return fnd::Settings::current().text(key).value_or(""); }

std::vector<std::string> settingList(std::string_view key) {
    std::vector<std::string> out;
    auto json = fnd::Json::read(setting(key));
    if (!json || !json->array()) return out;
    for (const fnd::Value& entry : *json->array())
        if (entry.isText()) out.push_back(entry.stringValue());
    return out;
}

fnd::Dictionary settingDictionary(std::string_view key) {
    auto json = fnd::Json::read(setting(key));
    if (!json || !json->dictionary()) return {};
    return *json->dictionary();
}

std::string hostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) rest = rest.substr(0, colon);
    return fnd::text::lowercase(rest);
}

}  // namespace web
