/*
 * Finds the services through the shared application's delegate and chooses the API endpoint from
 * an index kept in the user defaults. Reading and advancing the index share one lock, and asking
 * for the URL also registers the host name that TLS must verify.
 */
#include "protocol/AppDelegateServices.h"

#include <mutex>

#include "platform/foundation/Settings.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"

namespace {

constexpr const char* kApiIndex = "ApiIndex";

fnd::RecursiveMutex& indexLock() {
    static fnd::RecursiveMutex m;
    return m;
}

}  // namespace

std::shared_ptr<AppDelegateServices> AppDelegateServices::defaultDelegate() {
    return std::dynamic_pointer_cast<AppDelegateServices>(ui::Application::shared()->delegate());
}

std::string AppDelegateServices::apiURLString() {
    const int64_t index = getApiIndexValue();
    const char* key = index == 1 ? "protocol.apiUrl1" : index == 0 ? "protocol.apiUrl0" : "protocol.apiUrl2";
    const std::string url = fnd::Settings::current().text(key).value_or(std::string());
    // A fixed address does not carry the server's name, so the configured name is tied to the
    // address's host before the URL is handed out.
    if (index != 0) {
        const std::string hostName = fnd::Settings::current().text("protocol.apiHostName").value_or(std::string());
        if (!hostName.empty()) net::HttpClient::shared()->setTlsHostName(net::CurlTransport::hostOf(url), hostName);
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
    // getApiIndexValue() takes the same lock again, which is why the mutex is recursive. Stored
    // values 0, 1, 2 become 1, 2, 0.
    defaults.setInteger((getApiIndexValue() + 1) % 3, kApiIndex);
    defaults.synchronize();
}
