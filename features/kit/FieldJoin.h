#pragma once
// The joined request fields of the service screens: the system's one joining rule (common/FieldJoin.h) under
// the kit's names. A typed value holding the delimiter is refused with its prompt; a value from a server or
// a URL (kit::received) goes with the delimiter percent-encoded.
//
//   auto joined = kit::joinFields("#", {{provinceId, "请选择省份"}, {account, "请输入缴费账号"}});
//   if (!joined.text) return showErrorMsg(joined.refusal);
#include <string>
#include <string_view>
#include <vector>

#include "common/FieldJoin.h"

namespace kit {

using JoinedValue = FieldJoin::Value;
using Joined = FieldJoin::Joined;

inline JoinedValue received(std::string value) { return FieldJoin::received(std::move(value)); }

inline Joined joinFields(std::string_view delimiter, const std::vector<JoinedValue>& values,
                         std::string_view outer = {}) {
    return FieldJoin::join(delimiter, values, outer);
}

}  // namespace kit
