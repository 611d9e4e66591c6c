#pragma once
// The joined request fields ("|", "^" or "#" between the values) that several businesses send in one
// field. A value that holds the delimiter would shift every value after it at the server, so such a value
// is refused with its own field's prompt instead of being sent.
//
//   auto joined = kit::joinFields("#", {{provinceId, "请选择省份"}, {account, "请输入缴费账号"}});
//   if (!joined.text) return showErrorMsg(joined.refusal);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct JoinedValue {
    std::string value;
    std::string prompt;  // shown when the value holds the delimiter
};

struct Joined {
    std::optional<std::string> text;  // the values with the delimiter between them
    std::string refusal;              // without text: the prompt of the first value that held the delimiter
};

Joined joinFields(std::string_view delimiter, const std::vector<JoinedValue>& values);

}  // namespace kit
