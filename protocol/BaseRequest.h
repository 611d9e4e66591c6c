#pragma once
// GET requests to the news and agent service, which answers JSON.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"

class BaseRequest {
public:
    using Failed = std::function<void(const net::HttpError&)>;
    // The parsed JSON of the reply, whatever its status; nil when the body is no JSON.
    using Completion = std::function<void(const fnd::Value&)>;

    // GET "<url>?key=value&..." with the arguments in their order, each key and value escaped on its own
    // (the query's separators "&", "=", "+" and "#" inside them too); the handlers run on the main thread.
    static void requestUrl(const std::string& url, const fnd::Dictionary& arguments,
                           const std::shared_ptr<net::HttpRequestDelegate>& delegate, Failed failed,
                           Completion completion);
};
