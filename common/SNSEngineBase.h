#pragma once
// A thin entry to the sharing engine of the messaging service.
#include <string_view>

class SNSEngineBase {
public:
    static void registerApp(bool flag = false);
    static bool handleOpenURL(std::string_view url);
};
