#pragma once
// The combined version answers of the reader library's three public controllers. Each controller's module
// registers how to ask its shared controller when the program starts (so this shared library includes none
// of them), and every answer holds all three from the first call; a controller that is not part of the
// program is answered with the empty text.
#include <functional>
#include <string>
#include <utility>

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

    // A controller's registration made while the program starts: one object at namespace scope in the
    // controller's own source.
    struct Registration {
        Registration(const std::string& key, Answer apiVersion, Answer apiBuildNumber) {
            registerController(key, std::move(apiVersion), std::move(apiBuildNumber));
        }
    };
};

}  // namespace zenta
