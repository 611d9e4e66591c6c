#pragma once
// The combined version answers of the reader library's three public controllers. Each controller's module
// registers how to ask it (so this shared library includes none of them); a controller that has not
// registered yet is answered with the swipe reader's fixed texts for "PadSwiper" and empty text otherwise.
#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace zenta {

class IntegratedAPI_Configuration {
public:
    using Answer = std::function<std::string()>;
    // key is "PadSwiper", "ChipSwipe" or "ZazuDad"; a second registration replaces the first.
    static void registerController(const std::string& key, Answer apiVersion, Answer apiBuildNumber);
    // A new dictionary {"PadSwiper", "ChipSwipe", "ZazuDad"} on every call, asked in that order.
    static fnd::Dictionary getIntegratedApiVersion();
    static fnd::Dictionary getIntegratedApiBuildNumber();
};

}  // namespace zenta
