/*
 * Builds an address from a setting and a path, fetches it through BaseRequest and judges the reply
 * by its "message" object.
 */
#include "protocol/NewsService.h"

#include "platform/foundation/Settings.h"
#include "protocol/BaseRequest.h"
#include "protocol/RecordText.h"

void NewsService::get(std::string_view urlSetting, std::string_view path, const fnd::Dictionary& arguments,
                      std::function<void(const fnd::Value&)> completion) {
    // An unset address setting leaves the path alone as the URL.
    std::string url = fnd::Settings::current().text(urlSetting).value_or("");
    url.append(path);
    // The error handler is empty, so a caller must not count on its completion to end a wait.
    BaseRequest::requestUrl(url, arguments, nullptr, [](const net::HttpError&) {}, std::move(completion));
}

bool NewsService::succeeded(const fnd::Value& reply) {
    const fnd::Value& message = reply["message"];
    return message.isDictionary() && recordText(message["resultCode"]) == "0000";
}
