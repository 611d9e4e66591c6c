#include "protocol/AppDelegateServices.h"

#include <mutex>

#include "platform/foundation/Settings.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kApiIndex = "ApiIndex";

fnd::RecursiveMutex& indexLock() {
    static fnd::RecursiveMutex m;
    return m;
}

// The host of a URL as the transport reads it: an IPv6 address with its brackets, whose colons are its own.
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.compare(start, 1, "[") == 0 ? url.find(']', start) : url.find_first_of(":/?", start);
    if (end == std::string::npos) return url.substr(start);
    return url.substr(start, end - start + (url[end] == ']' ? 1 : 0));
}

}  // namespace

std::shared_ptr<AppDelegateServices> AppDelegateServices::defaultDelegate() {
    return std::dynamic_pointer_cast<AppDelegateServices>(ui::Application::shared()->delegate());
}

void AppDelegateServices::endSession() { ModelUserInfo::ClearUserInfoDic(); }

std::string AppDelegateServices::apiURLString() {
    const int64_t index = getApiIndexValue();
    const char* key = index == 1 ? "protocol.apiUrl1" : index == 0 ? "protocol.apiUrl0" : "protocol.apiUrl2";
    const std::string url = fnd::Settings::current().text(key).value_or(std::string());
    if (index != 0) {
        const std::string hostName = fnd::Settings::current().text("protocol.apiHostName").value_or(std::string());
        if (!hostName.empty()) net::HttpClient::shared()->setTlsHostName(hostOf(url), hostName);
    }
    return url;
}

int64_t AppDelegateServices::getApiIndexValue() {
    std::lock_guard lock(indexLock());
    return fnd::UserDefaults::standard().integerForKey(kApiIndex);
}

void AppDelegateServices::setApiIndexValue() {
    std::lock_guard lock(indexLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setInteger((getApiIndexValue() + 1) % 3, kApiIndex);
    defaults.synchronize();
}
