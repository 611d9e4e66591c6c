#pragma once
// The news and agent service: plain GETs answered with JSON whose "message" object carries the outcome
// ("resultCode" "0000" on success) and whose payload sits beside it.
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class NewsService {
public:
    // GET <base address of the setting><path>?<arguments>; the completion runs on the main thread with the
    // reply's JSON (nil when it is none). A failed request is dropped.
    static void get(std::string_view urlSetting, std::string_view path, const fnd::Dictionary& arguments,
                    std::function<void(const fnd::Value&)> completion);
    // The reply has a "message" object whose "resultCode" is "0000".
    static bool succeeded(const fnd::Value& reply);
};
