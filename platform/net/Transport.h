#pragma once
// The seam between the HTTP client and the wire: the client hands a transport one prepared transfer at a
// time and hears back exactly once. The libcurl transport talks to real servers; the fake transport answers
// from a script for unit tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace net {

enum class HttpErrorCode {
    None,
    ConnectionFailure,  // refused, reset, dropped, unresolvable host, malformed reply
    TimedOut,           // no complete reply within the request's time-out
    TlsFailure,         // the server's certificate or host name did not verify
    Cancelled,
};

struct HttpError {
    HttpErrorCode code = HttpErrorCode::None;
    std::string message;
    // The server never got the request: no connection was made for it (refused, unresolvable host, bad URL).
    bool unsent = false;
};

const char* describe(HttpErrorCode code);

// How a transport checks a server's certificate. Validation is always on; the trusted roots are the
// system's unless a CA file or PEM text is given. `hostNames` maps a fixed server address to the host
// name its certificate carries, so a request to the address still verifies that name.
struct TlsSettings {
    std::string caFile;
    std::string caPem;
    std::map<std::string, std::string> hostNames;
};

struct Transfer {
    uint64_t id = 0;
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string contentType;
    std::string body;
    // The form fields of a POST before encoding (for logs and fakes; the body is what is sent).
    std::vector<std::pair<std::string, std::string>> formFields;
    TlsSettings tls;
    // The most body bytes the transfer reads; a longer reply ends it with a failure as soon as it runs past.
    // 0: the transport's own limit.
    size_t maxResponseBytes = 0;
};

struct TransferResult {
    HttpError error;  // code None when a reply (any HTTP status) arrived
    int status = 0;
    fnd::Bytes body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Starts the transfer; `done` runs exactly once, on any thread (possibly before start() returns),
    // unless cancel() for the same id came first.
    virtual void start(Transfer transfer, std::function<void(TransferResult)> done) = 0;
    // Abandons a transfer; its `done` will not run. Unknown or finished ids are ignored.
    virtual void cancel(uint64_t id) = 0;
};

}  // namespace net
