/*
 * Runs HTTP requests over a replaceable transport and settles the race between reply and time-out.
 * An asynchronous request is entered in a table under a fresh id, gets a timer on the main run
 * loop and goes to the transport, whose reply is passed back to that loop. Whichever of reply and
 * timer removes the table entry first reports the outcome; the other finds no entry and returns.
 * The blocking fetch skips the table and waits on a semaphore. One mutex guards the settings, id
 * counter and table, and is released before requests are completed.
 */
#include "platform/net/HttpClient.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/UrlCache.h"

namespace net {

namespace {
constexpr std::string_view kTag = "HttpClient";
constexpr std::string_view kTimeoutCall = "HttpRequestTimeout";
}  // namespace

std::shared_ptr<HttpClient> HttpClient::shared() { return fnd::Shared<HttpClient>::instance(); }

HttpClient::HttpClient() {
    // An empty setting counts as unset and leaves caFile empty.
    if (auto caFile = fnd::Settings::current().text("net.tls.caFile"); caFile && !caFile->empty()) {
        tls_.caFile = *caFile;
    }
}

HttpClient::~HttpClient() = default;

fnd::Duration HttpClient::defaultTimeout() const {
    std::lock_guard lock(m_);
    return defaultTimeout_;
}

void HttpClient::setDefaultTimeout(fnd::Duration timeout) {
    std::lock_guard lock(m_);
    defaultTimeout_ = timeout;
}

std::shared_ptr<Transport> HttpClient::transport() {
    std::lock_guard lock(m_);
    // The transport is created on first use, so one installed before any request means no
    // CurlTransport is made.
    if (!transport_) transport_ = std::make_shared<CurlTransport>();
    return transport_;
}

void HttpClient::setTransport(std::shared_ptr<Transport> transport) {
    std::lock_guard lock(m_);
    transport_ = std::move(transport);
}

TlsSettings HttpClient::tlsSettings() const {
    std::lock_guard lock(m_);
    return tls_;
}

void HttpClient::setCaFile(std::string path) {
    std::lock_guard lock(m_);
    tls_.caFile = std::move(path);
}

void HttpClient::setCaPem(std::string pem) {
    std::lock_guard lock(m_);
    tls_.caPem = std::move(pem);
}

void HttpClient::setTlsHostName(std::string address, std::string hostName) {
    std::lock_guard lock(m_);
    tls_.hostNames[std::move(address)] = std::move(hostName);
}

// Blocking fetches are not counted. An entry is removed before its handlers run, so a handler no
// longer sees its own request here.
size_t HttpClient::requestsInFlight() const {
    std::lock_guard lock(m_);
    return inFlight_.size();
}

// The caller holds m_, since tls_ is read here. The transfer gets its own copy, so later changes
// to the TLS settings affect only later requests.
Transfer HttpClient::makeTransfer(const HttpRequest& request, uint64_t id) const {
    Transfer t;
    t.id = id;
    t.method = request.requestMethod();
    t.url = request.url();
    if (t.method == "POST") {
        t.contentType = "application/x-www-form-urlencoded; charset=utf-8";
        t.body = request.encodedPostBody();
        t.formFields = request.postValues();
    }
    t.tls = tls_;
    t.maxResponseBytes = request.maxResponseBytes();
    return t;
}

void HttpClient::start(const std::shared_ptr<HttpRequest>& request) {
    uint64_t id;
    Transfer transfer;
    fnd::Duration timeout;
    // Taken before the block below because transport() locks m_ itself.
    std::shared_ptr<Transport> transport = this->transport();
    {
        std::lock_guard lock(m_);
        id = nextId_++;
        timeout = request->timeout().value_or(defaultTimeout_);
        transfer = makeTransfer(*request, id);
        inFlight_[id] = InFlight{request, transport};
    }
    std::weak_ptr<HttpClient> weak = weak_from_this();
    // Armed before the transport starts, because a reply may come before start() returns; a timer
    // armed later could miss the cancel in finish(). That cancel must name the same request, call
    // name and id.
    fnd::RunLoop::main().performAfterDelay(request, std::string(kTimeoutCall), fnd::CallArgument(id), timeout,
                                           [weak, id] {
                                               if (auto client = weak.lock()) client->timedOut(id);
                                           });
    transport->start(std::move(transfer), [weak, id](TransferResult result) {
        // The transport may answer on any thread; this hop puts finish() on the main thread, where
        // the timer also runs.
        fnd::RunLoop::main().perform([weak, id, result = std::move(result)]() mutable {
            if (auto client = weak.lock()) client->finish(id, std::move(result));
        });
    });
}

void HttpClient::finish(uint64_t id, TransferResult result) {
    std::shared_ptr<HttpRequest> request;
    {
        std::lock_guard lock(m_);
        auto it = inFlight_.find(id);
        if (it == inFlight_.end()) return;  // timed out before the reply came
        request = std::move(it->second.request);
        inFlight_.erase(it);
    }
    fnd::RunLoop::main().cancelPerform(request.get(), kTimeoutCall, fnd::CallArgument(id));
    // Only a GET answered with 200 is stored, so a 404 or a POST reply leaves the cache alone.
    // This comes before complete(), which moves the body away.
    if (result.error.code == HttpErrorCode::None && result.status == 200 && request->requestMethod() == "GET") {
        UrlCache::shared()->storeResponse(request->url(), CachedResponse{result.status, result.body});
    }
    request->complete(std::move(result));
}

void HttpClient::timedOut(uint64_t id) {
    InFlight entry;
    {
        std::lock_guard lock(m_);
        auto it = inFlight_.find(id);
        if (it == inFlight_.end()) return;
        entry = std::move(it->second);
        inFlight_.erase(it);
    }
    // The entry keeps the transport the request was started on, so the cancel reaches the right
    // one even after setTransport().
    entry.transport->cancel(id);
    // The query stays out of the log: it may carry the caller's values.
    const std::string& url = entry.request->url();
    fnd::Log::info(kTag, "request timed out: " + url.substr(0, url.find('?')));
    TransferResult result;
    result.error = HttpError{HttpErrorCode::TimedOut, describe(HttpErrorCode::TimedOut)};
    entry.request->complete(std::move(result));
}

FetchResult HttpClient::fetch(const std::string& url, std::optional<fnd::Duration> timeout) {
    struct State {
        fnd::Semaphore done{0};
        fnd::Mutex m;
        std::optional<TransferResult> result;
    };
    // Shared with the callback, so a reply arriving after fetch() has returned still writes to
    // live memory.
    auto state = std::make_shared<State>();
    std::shared_ptr<Transport> transport = this->transport();
    Transfer transfer;
    fnd::Duration wait;
    {
        std::lock_guard lock(m_);
        // Drawn from the same counter as asynchronous requests, so ids on one transport do not
        // clash.
        transfer.id = nextId_++;
        wait = timeout.value_or(defaultTimeout_);
        transfer.tls = tls_;
    }
    uint64_t id = transfer.id;
    transfer.method = "GET";
    transfer.url = url;
    transport->start(std::move(transfer), [state](TransferResult result) {
        {
            std::lock_guard lock(state->m);
            state->result = std::move(result);
        }
        // Signalled after the result is stored, so the woken thread finds it there.
        state->done.signal();
    });
    bool answered = state->done.waitFor(wait);
    if (!answered) transport->cancel(id);
    std::lock_guard lock(state->m);
    FetchResult out;
    // Tests the result, not the wait: a reply that lands between the end of the wait and the lock
    // is still returned.
    if (!state->result) {
        out.error = HttpError{HttpErrorCode::TimedOut, describe(HttpErrorCode::TimedOut)};
        return out;
    }
    out.error = std::move(state->result->error);
    out.status = state->result->status;
    out.body = std::move(state->result->body);
    return out;
}

}  // namespace net
