#pragma once
// The process's HTTP client: starts requests on a transport (libcurl unless a test installs another),
// times them out on the platform clock (60 s unless set otherwise, or the request's own time-out) and
// reports on the main thread. Also a blocking fetch for worker threads.
//
//   auto request = net::HttpRequest::formRequest(url);
//   request->addPostValue("requestXml", text);
//   request->setDelegate(sender);  request->setTag(100);
//   request->setCompletionBlock([](auto& r) { ... });
//   request->startAsynchronous();
//
//   auto page = net::HttpClient::shared()->fetch("http://127.0.0.1:8080/ip");   // on a worker thread
//
// Certificates are always validated: against the system's roots, or the CA set here (tests and the demo
// use the back-end simulator's test CA); a fixed server address can be told the host name to verify.
// One shared instance per world (fresh in every test).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Transport.h"

namespace net {

struct FetchResult {
    HttpError error;  // code None when a reply (any status) arrived
    int status = 0;
    fnd::Bytes body;
    bool ok() const { return error.code == HttpErrorCode::None; }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static constexpr fnd::Duration kInitialDefaultTimeout = std::chrono::seconds(60);

    // The shared client. On creation it takes its CA file from the setting "net.tls.caFile" when set.
    static std::shared_ptr<HttpClient> shared();

    HttpClient();
    ~HttpClient();

    fnd::Duration defaultTimeout() const;
    void setDefaultTimeout(fnd::Duration timeout);

    // The libcurl transport until another is installed.
    std::shared_ptr<Transport> transport();
    void setTransport(std::shared_ptr<Transport> transport);

    TlsSettings tlsSettings() const;
    void setCaFile(std::string path);
    void setCaPem(std::string pem);
    // Requests to `address` (a URL's host as the transport reads it: CurlTransport::hostOf) verify the
    // certificate against `hostName`.
    void setTlsHostName(std::string address, std::string hostName);

    // Starts a request (any thread). Its outcome reaches the main thread.
    void start(const std::shared_ptr<HttpRequest>& request);
    // Requests started and not yet reported.
    size_t requestsInFlight() const;

    // A GET that blocks the calling (worker) thread on platform primitives until the reply, a failure or
    // the time-out (the default when none is given). Never call it on the main thread while the fake
    // transport is installed: the fake answers through the main loop.
    FetchResult fetch(const std::string& url, std::optional<fnd::Duration> timeout = std::nullopt);

private:
    struct InFlight {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<Transport> transport;
    };
    Transfer makeTransfer(const HttpRequest& request, uint64_t id) const;
    void finish(uint64_t id, TransferResult result);
    void timedOut(uint64_t id);

    mutable fnd::Mutex m_;
    fnd::Duration defaultTimeout_ = kInitialDefaultTimeout;
    std::shared_ptr<Transport> transport_;
    TlsSettings tls_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, InFlight> inFlight_;
};

}  // namespace net
