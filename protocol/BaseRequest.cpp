#include "protocol/BaseRequest.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace {
// What a query key or value keeps unescaped: the query's characters without its separators.
constexpr std::string_view kPairAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*,;:@/?";
}  // namespace

void BaseRequest::requestUrl(const std::string& url, const fnd::Dictionary& arguments,
                             const std::shared_ptr<net::HttpRequestDelegate>& delegate, Failed failed,
                             Completion completion) {
    // Each key and value is escaped on its own, so an "&", "=", "+" or "#" inside one stays in it.
    auto escaped = [](std::string_view text) { return fnd::text::percentEncode(text, kPairAllowed); };
    std::vector<std::string> pairs;
    for (const auto& [key, value] : arguments) pairs.push_back(escaped(key) + "=" + escaped(value.stringValue()));
    auto request = net::HttpRequest::request(fnd::text::percentEncode(url, fnd::text::kUrlQueryAllowed) + "?" +
                                             fnd::text::join(pairs, "&"));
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
