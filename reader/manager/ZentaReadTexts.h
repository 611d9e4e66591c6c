#pragma once
// What the two ZENTA audio adapters share: the texts of their failed reads, the text of a card dictionary
// entry, and the wiping of a PIN they held.
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zentaread {

inline constexpr const char* kFetchFailed = "获取失败";
inline constexpr const char* kBadSwipe = "刷卡失败,请重试！";
inline constexpr const char* kBadCardNumber = "卡号数据错误，请重试";

// The entry's text; empty when it is absent or no text.
inline std::string textOf(const fnd::Dictionary& dict, std::string_view key) {
    const fnd::Value* value = dict.find(key);
    return value && value->isText() ? value->stringValue() : std::string();
}

// Overwrites the text's characters before it is emptied, so no copy of a PIN outlives its use.
inline void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace zentaread
