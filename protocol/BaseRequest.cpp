#include "protocol/BaseRequest.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

void BaseRequest::requestUrl(const std::string& url, const fnd::Dictionary& arguments,
                             const std::shared_ptr<net::HttpRequestDelegate>& delegate, Failed failed,
                             Completion completion) {
    std::vector<std::string> pairs;
    for (const auto& [key, value] : arguments) pairs.push_back(key + "=" + value.stringValue());
    const std::string text = url + "?" + fnd::text::join(pairs, "&");
    auto request = net::HttpRequest::request(fnd::text::percentEncode(text, fnd::text::kUrlQueryAllowed));
    if (delegate) request->setDelegate(delegate);
    request->setFailedBlock([failed](const std::shared_ptr<net::HttpRequest>& r) {
        if (failed) failed(r->error().value_or(net::HttpError{net::HttpErrorCode::ConnectionFailure, {}}));
    });
    request->setCompletionBlock([completion](const std::shared_ptr<net::HttpRequest>& r) {
        if (!completion) return;
        auto json = fnd::Json::read(r->responseString());
        completion(json ? *json : fnd::Value());
    });
    request->startAsynchronous();
}
