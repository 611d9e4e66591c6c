#pragma once
// A URL protocol that handles no request; nothing registers it with the URL loading system.
#include <string_view>

class ZkURLProtocol {
public:
    static bool canInitWithRequest(std::string_view /*url*/) { return false; }
};
