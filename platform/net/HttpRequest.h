#pragma once
// One HTTP request: a GET, or a form POST of URL-encoded UTF-8 fields. The caller fills it, marks it with
// a tag, gives it a delegate (held weak) and handlers, and starts it; the outcome arrives on the main
// thread, the delegate's call first and the handler second. A request whose delegate is gone by then is
// dropped without a call. Handlers are released once they have run.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/net/Transport.h"

namespace net {

class HttpRequest;

class HttpRequestDelegate {
public:
    virtual ~HttpRequestDelegate() = default;
    virtual void requestFinished(const std::shared_ptr<HttpRequest>& request) { (void)request; }
    virtual void requestFailed(const std::shared_ptr<HttpRequest>& request) { (void)request; }
};

class HttpRequest : public fnd::Object {
public:
    using Handler = std::function<void(const std::shared_ptr<HttpRequest>&)>;

    // A GET request.
    static std::shared_ptr<HttpRequest> request(std::string url);
    // A form request: POST with the fields URL-encoded as UTF-8.
    static std::shared_ptr<HttpRequest> formRequest(std::string url);

    explicit HttpRequest(std::string url);

    const std::string& url() const { return url_; }
    const std::string& requestMethod() const { return method_; }
    void setRequestMethod(std::string method) { method_ = std::move(method); }

    void addPostValue(std::string key, std::string value);
    const std::vector<std::pair<std::string, std::string>>& postValues() const { return fields_; }
    // The body of a POST: key=value pairs joined by '&', each side percent-escaped (space as '+').
    std::string encodedPostBody() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The request's own time-out; without one the client's default applies.
    std::optional<fnd::Duration> timeout() const { return timeout_; }
    void setTimeout(fnd::Duration timeout) { timeout_ = timeout; }

    // The most reply body bytes to read: a longer reply fails the request as soon as it runs past (0: the
    // transport's own limit).
    size_t maxResponseBytes() const { return maxResponseBytes_; }
    void setMaxResponseBytes(size_t bytes) { maxResponseBytes_ = bytes; }

    void setDelegate(std::weak_ptr<HttpRequestDelegate> delegate);
    void setCompletionBlock(Handler handler) { completion_ = std::move(handler); }
    void setFailedBlock(Handler handler) { failed_ = std::move(handler); }

    // Hands the request to the shared client (HttpClient::shared()); callable from any thread.
    void startAsynchronous();

    // The outcome, readable from the delegate's and handlers' calls on.
    int responseStatusCode() const { return status_; }
    const fnd::Bytes& responseData() const { return body_; }
    std::string responseString() const;
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return headers_; }
    const std::optional<HttpError>& error() const { return error_; }
    bool isFinished() const { return finished_; }

private:
    friend class HttpClient;
    // Main thread: records the outcome, calls delegate then handler, releases the handlers.
    void complete(TransferResult result);

    std::string url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> fields_;
    int tag_ = 0;
    std::optional<fnd::Duration> timeout_;
    size_t maxResponseBytes_ = 0;
    std::weak_ptr<HttpRequestDelegate> delegate_;
    bool hasDelegate_ = false;
    Handler completion_;
    Handler failed_;

    int status_ = 0;
    fnd::Bytes body_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<HttpError> error_;
    bool finished_ = false;
};

// Form encoding of one key or value: UTF-8 bytes percent-escaped except letters, digits and "-._~", with
// a space written as '+'.
std::string formEncode(std::string_view text);

}  // namespace net
