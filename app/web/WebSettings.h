#pragma once
// The web screens' deployment settings (resources/settings/web.json): the wealth site's secret and
// addresses, the hosts whose pages each bridge screen answers, the requests a hybrid page may send, and
// the hybrid container's start page and plug-in table.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace web {

// A text setting, the empty text when missing.
std::string setting(std::string_view key);
// A setting holding a JSON array of texts (other members are skipped); empty when missing or malformed.
std::vector<std::string> settingList(std::string_view key);

}  // namespace web
