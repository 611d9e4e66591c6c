/*
 * Builds a request's form body and carries its outcome back to the sender. Fields are collected
 * first and encoded when the client starts the request; the client later hands in the result once,
 * which is recorded before the delegate and then the matching handler are called.
 */
#include "platform/net/HttpRequest.h"

#include "platform/foundation/Text.h"
#include "platform/net/HttpClient.h"

namespace net {

const char* describe(HttpErrorCode code) {
    switch (code) {
        case HttpErrorCode::None: return "no error";
        case HttpErrorCode::ConnectionFailure: return "connection failure";
        case HttpErrorCode::TimedOut: return "the request timed out";
        case HttpErrorCode::TlsFailure: return "the server certificate did not verify";
        case HttpErrorCode::Cancelled: return "cancelled";
    }
    return "unknown error";
}

// Order matters: a real '+' is escaped before spaces become '+', so "a b+c" turns into "a%20b%2Bc"
// and then "a+b%2Bc".
std::string formEncode(std::string_view text) {
    return fnd::text::replaceAll(fnd::text::percentEncode(text, fnd::text::kUnreservedCharacters), "%20", "+");
}

std::shared_ptr<HttpRequest> HttpRequest::request(std::string url) { return fnd::make<HttpRequest>(std::move(url)); }

std::shared_ptr<HttpRequest> HttpRequest::formRequest(std::string url) {
    auto r = fnd::make<HttpRequest>(std::move(url));
    r->method_ = "POST";
    return r;
}

HttpRequest::HttpRequest(std::string url) : url_(std::move(url)) {}

void HttpRequest::addPostValue(std::string key, std::string value) {
    fields_.emplace_back(std::move(key), std::move(value));
}

std::string HttpRequest::encodedPostBody() const {
    std::string body;
    for (const auto& [key, value] : fields_) {
        // After the first field the body holds at least '=', so the separator is right even for an
        // empty key. Fields a=1 and an empty b give "a=1&b=".
        if (!body.empty()) body += '&';
        body += formEncode(key);
        body += '=';
        body += formEncode(value);
    }
    return body;
}

void HttpRequest::setDelegate(std::weak_ptr<HttpRequestDelegate> delegate) {
    // Tells a delegate that has since died from one that was not set. A null or already expired
    // pointer counts as not set, so the handlers still run.
    hasDelegate_ = !delegate.expired();
    delegate_ = std::move(delegate);
}

void HttpRequest::startAsynchronous() { HttpClient::shared()->start(sharedSelf<HttpRequest>()); }

std::string HttpRequest::responseString() const { return std::string(body_.begin(), body_.end()); }

void HttpRequest::complete(TransferResult result) {
    finished_ = true;
    status_ = result.status;
    body_ = std::move(result.body);
    headers_ = std::move(result.headers);
    bool failed = result.error.code != HttpErrorCode::None;
    if (failed) error_ = std::move(result.error);

    // The handlers go whatever happens below; they may hold the sender.
    Handler completion = std::move(completion_);
    Handler failedHandler = std::move(failed_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly.
    completion_ = nullptr;
    failed_ = nullptr;

    auto self = sharedSelf<HttpRequest>();
    // The lock keeps the delegate alive through its call and the handler's.
    std::shared_ptr<HttpRequestDelegate> delegate = delegate_.lock();
    if (hasDelegate_ && !delegate) return;  // the sender is gone: nobody is left to tell
    if (failed) {
        if (delegate) delegate->requestFailed(self);
        if (failedHandler) failedHandler(self);
    } else {
        if (delegate) delegate->requestFinished(self);
        if (completion) completion(self);
    }
}

}  // namespace net
