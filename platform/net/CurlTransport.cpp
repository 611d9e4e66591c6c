/*
 * Runs HTTP transfers on one worker thread that drives a libcurl multi handle. Callers only append
 * transfers and cancellations to lists under a mutex and wake the worker; the worker takes both
 * lists, sets up or drops easy handles, lets libcurl move data and hands each finished result to
 * its callback. The multi handle and the map of running transfers are used by the worker without
 * the lock, apart from the wakeup call that callers make. The state is owned jointly by the
 * transport and the worker's closure, so it outlives the transport until the loop has ended.
 */
#include "platform/net/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"

namespace net {

namespace {

constexpr std::string_view kTag = "CurlTransport";

// The function-local static makes the global set-up run once, even when several transports are
// built on different threads at the same time.
void initCurlOnce() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

// Sorts libcurl's codes into timeout, TLS trouble and the rest. Anything not listed, such as a
// failed name lookup, counts as a connection failure.
HttpErrorCode classify(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorCode::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return HttpErrorCode::TlsFailure;
        default: return HttpErrorCode::ConnectionFailure;
    }
}

}  // namespace

struct CurlTransport::Impl {
    struct Pending {
        Transfer transfer;
        std::function<void(TransferResult)> done;
        // From the hand-over on: a test world waits for the transfer even before the worker takes it up.
        std::unique_ptr<fnd::OutsideOperation> outside;
    };
    // One transfer known to libcurl. The easy handle keeps raw pointers to this object and its
    // error buffer, so it lives behind a unique_ptr and its address stays the same when ownership
    // moves.
    struct Active {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        curl_slist* connectTo = nullptr;
        std::function<void(TransferResult)> done;
        TransferResult result;
        size_t maxBody = kMaxResponseBytes;
        // Set when onBody refuses data, so that collect can tell an oversized reply from other
        // write errors.
        bool tooLarge = false;
        bool connected = false;  // a connection was made: the request may have reached the server
        std::unique_ptr<fnd::OutsideOperation> outside;
        char errorText[CURL_ERROR_SIZE] = {};
        ~Active() {
            // The handle goes before the lists because it refers to them without copying. It is
            // null when libcurl could not create one.
            if (easy) curl_easy_cleanup(easy);
            curl_slist_free_all(headers);
            curl_slist_free_all(connectTo);
        }
    };

    Impl() {
        // Global set-up has to come before any other libcurl call, including the creation of the
        // multi handle.
        initCurlOnce();
        multi = curl_multi_init();
    }
    ~Impl() {
        // Easy handles leave the multi handle before they are freed, and the multi handle goes
        // last. Transfers still running here end without a call to their callback.
        for (auto& [id, active] : activeById) curl_multi_remove_handle(multi, active->easy);
        activeById.clear();
        curl_multi_cleanup(multi);
    }

    // Shared with callers (under m).
    fnd::Mutex m;
    // Wakes the worker only while it has no running transfers; otherwise it waits in
    // curl_multi_poll, which is why callers also use curl_multi_wakeup.
    fnd::ConditionVariable cv;
    std::deque<Pending> queue;
    std::vector<uint64_t> cancels;
    bool stopping = false;
    fnd::Thread worker;

    // The worker's own.
    CURLM* multi = nullptr;
    // Keyed by the transfer's id, which the easy handle also carries as its private pointer, so
    // ids must be distinct among running transfers.
    std::map<uint64_t, std::unique_ptr<Active>> activeById;

    // The connection is up and the request about to go: the operation is known by the connection's end, as
    // the server sees it, so that a simulated server in the process can hold its reply.
    static int onConnected(void* user, char*, char* localIp, int, int localPort) {
        auto* a = static_cast<Active*>(user);
        a->connected = true;
        if (a->outside && localIp) a->outside->setKey(std::string(localIp) + ":" + std::to_string(localPort));
        return CURL_PREREQFUNC_OK;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Active*>(user);
        size_t n = size * count;
        // Checked before appending, so the body never exceeds the limit, while one of exactly that
        // size passes. With a limit of 10 and 8 bytes held, a chunk of 2 is kept and one of 3 is
        // refused.
        if (a->result.body.size() + n > a->maxBody) {
            a->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        a->result.body.insert(a->result.body.end(), data, data + n);
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Active*>(user);
        size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            a->result.headers.clear();  // a new response (after a redirect or an interim reply)
            return n;
        }
        auto colon = line.find(':');
        // Lines without a colon, such as the blank one that ends the headers, are accepted and
        // skipped; returning less than n would abort the transfer.
        if (colon == std::string_view::npos) return n;
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
            return std::string(s);
        };
        // Splits at the first colon only, so colons inside a value stay. Repeated headers are kept
        // as separate entries in the order they arrive.
        a->result.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        return n;
    }

    // Sets the URL, pointing a fixed address at the host name its certificate carries.
    static bool setUrl(Active& a, const Transfer& t) {
        CURLU* u = curl_url();
        bool ok = curl_url_set(u, CURLUPART_URL, t.url.c_str(), 0) == CURLUE_OK;
        char* host = nullptr;
        char* port = nullptr;
        if (ok && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            // For host A mapped to name B on port 443 the rule is B:443:A:443. The URL then names
            // B, so the certificate check and the Host header use B while the connection goes to
            // A.
            if (auto it = t.tls.hostNames.find(host); it != t.tls.hostNames.end()) {
                std::string rule = it->second + ":" + port + ":" + host + ":" + port;
                a.connectTo = curl_slist_append(nullptr, rule.c_str());
                curl_url_set(u, CURLUPART_HOST, it->second.c_str(), 0);
                curl_easy_setopt(a.easy, CURLOPT_CONNECT_TO, a.connectTo);
            }
        }
        curl_free(host);
        curl_free(port);
        char* full = nullptr;
        if (ok && curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
            // libcurl copies the URL string, so it can be freed below; the connect rule is not
            // copied and stays in the Active.
            curl_easy_setopt(a.easy, CURLOPT_URL, full);
        } else {
            ok = false;
        }
        curl_free(full);
        curl_url_cleanup(u);
        return ok;
    }

    void add(Pending p) {
        auto a = std::make_unique<Active>();
        // The callback and the outside operation move over first, so that every early failure
        // below can still report through finish.
        a->done = std::move(p.done);
        a->outside = std::move(p.outside);
        const Transfer& t = p.transfer;
        a->easy = curl_easy_init();
        CURL* e = a->easy;
        if (!e || !setUrl(*a, t)) {
            finish(*a, HttpError{HttpErrorCode::ConnectionFailure, "malformed URL", true});
            return;
        }
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Loopback traffic (the simulator) never goes through a proxy from the environment.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        // Other schemes that libcurl may support, such as file, are refused.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect never carries a posted body anywhere, and never leaves https: a POST is not redirected
        // (its status comes back as the reply), and a request over https follows https only.
        const bool secure = t.url.size() >= 8 && fnd::text::lowercase(std::string_view(t.url).substr(0, 8)) == "https://";
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.method == "POST" ? 0L : 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // A transfer may lower the size limit but not raise it above kMaxResponseBytes; zero keeps
        // that default.
        if (t.maxResponseBytes > 0) a->maxBody = std::min(t.maxResponseBytes, kMaxResponseBytes);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host in the URL, which is the name
        // setUrl put there for a mapped address.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // PEM text in memory wins over a file, and with neither libcurl uses its default
        // authorities. The blob is copied because the transfer it points into is gone once this
        // method returns.
        if (!t.tls.caPem.empty()) {
            curl_blob blob{const_cast<char*>(t.tls.caPem.data()), t.tls.caPem.size(), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        } else if (!t.tls.caFile.empty()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, t.tls.caFile.c_str());
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, a.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, a.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->errorText);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, a.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(t.id)));
        if (t.method == "POST") {
            // The size must be set before the body: COPYPOSTFIELDS then copies that many bytes
            // instead of stopping at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t.body.c_str());
            std::string type = "Content-Type: " + t.contentType;
            a->headers = curl_slist_append(a->headers, type.c_str());
            // An empty Expect header stops libcurl from asking for a 100-continue reply and
            // waiting for it before it sends a larger body.
            a->headers = curl_slist_append(a->headers, "Expect:");
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
        } else {
            // Any method other than POST is sent as GET.
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            finish(*a, HttpError{HttpErrorCode::ConnectionFailure, "cannot start the transfer", true});
            return;
        }
        activeById[t.id] = std::move(a);
    }

    // Drops a running transfer without calling its callback. An id that is not in the map, for
    // example because the transfer has already finished, is ignored.
    void remove(uint64_t id) {
        auto it = activeById.find(id);
        if (it == activeById.end()) return;
        curl_multi_remove_handle(multi, it->second->easy);
        activeById.erase(it);
    }

    // Reports the outcome, then lets the world go on without this operation.
    static void finish(Active& a, HttpError error) {
        a.result.error = std::move(error);
        // A failed transfer reports status 0, so a caller cannot take it for a reply.
        if (a.result.error.code != HttpErrorCode::None) a.result.status = 0;
        // Runs on the worker thread with the mutex free, so the callback may call start or cancel;
        // a slow one holds up all other transfers.
        if (a.done) a.done(std::move(a.result));
        a.done = nullptr;
        a.outside.reset();
    }

    void collect() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            void* priv = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(priv));
            // Read before the handle is removed, because removal invalidates the message.
            CURLcode code = msg->data.result;
            auto it = activeById.find(id);
            if (it == activeById.end()) continue;
            // Leaves the map before the callback runs, so a later cancel of this id finds nothing.
            std::unique_ptr<Active> a = std::move(it->second);
            activeById.erase(it);
            curl_multi_remove_handle(multi, a->easy);
            // Success means that a reply arrived whole: statuses such as 404 or 500 come through
            // here too, with no error set.
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &status);
                a->result.status = static_cast<int>(status);
                finish(*a, HttpError{});
            } else {
                // The size limit comes first, then libcurl's detailed text, then the general text
                // for the code.
                std::string message = a->tooLarge ? "reply too large"
                                                  : (a->errorText[0] ? a->errorText : curl_easy_strerror(code));
                fnd::Log::info(kTag, "transfer failed: " + message);
                finish(*a, HttpError{a->tooLarge ? HttpErrorCode::ConnectionFailure : classify(code), message, !a->connected});
            }
        }
    }

    void run() {
        for (;;) {
            std::deque<Pending> incoming;
            std::vector<uint64_t> cancelled;
            {
                std::unique_lock lock(m);
                // Running transfers count as a reason to go on, since their network work is done
                // by this loop.
                cv.wait(lock, [&] { return stopping || !queue.empty() || !cancels.empty() || !activeById.empty(); });
                // Stopping wins over queued work: transfers not yet taken up are dropped without a
                // callback.
                if (stopping) return;
                // Swapping empties both lists in one short hold of the lock, so callers are not
                // blocked by set-up or network work.
                incoming.swap(queue);
                cancelled.swap(cancels);
            }
            for (auto& p : incoming) add(std::move(p));
            // Cancellations follow the additions, so a transfer started and cancelled before the
            // same round is found and removed.
            for (uint64_t id : cancelled) remove(id);
            if (activeById.empty()) continue;
            {
                // The real wait for the network: the test world goes on with other threads meanwhile, and
                // waits for the transfers (not for this call) before it counts as idle.
                fnd::OutsideCall outside{fnd::OutsideCall::ForOperations{}};
                int running = 0;
                curl_multi_perform(multi, &running);
                // Waits at most 100 ms for socket activity; a wakeup from start, cancel or the
                // destructor ends the wait early.
                if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
                curl_multi_perform(multi, &running);
            }
            collect();
        }
    }
};

CurlTransport::CurlTransport() : impl_(std::make_shared<Impl>()) {}

// Only asks the worker to stop. Both wakeups are sent because the worker may be waiting on the
// condition variable or inside the poll.
CurlTransport::~CurlTransport() {
    std::lock_guard lock(impl_->m);
    impl_->stopping = true;
    impl_->cv.notifyAll();
    curl_multi_wakeup(impl_->multi);
}

void CurlTransport::start(Transfer transfer, std::function<void(TransferResult)> done) {
    std::lock_guard lock(impl_->m);
    // The thread starts with the first transfer, and the check is made under the lock so that two
    // callers cannot start two. The closure's copy of the pointer keeps the state alive while the
    // loop runs.
    if (!impl_->worker) {
        impl_->worker = fnd::Thread::start("net.curl", [impl = impl_] { impl->run(); });
    }
    impl_->queue.push_back(
        Impl::Pending{std::move(transfer), std::move(done), std::make_unique<fnd::OutsideOperation>()});
    impl_->cv.notifyAll();
    curl_multi_wakeup(impl_->multi);
}

// Takes effect when the worker next empties the list, so the callback may still run if the
// transfer finishes first.
void CurlTransport::cancel(uint64_t id) {
    std::lock_guard lock(impl_->m);
    impl_->cancels.push_back(id);
    impl_->cv.notifyAll();
    curl_multi_wakeup(impl_->multi);
}

// Gives the host without its port, or an empty string when the URL cannot be parsed.
std::string CurlTransport::hostOf(const std::string& url) {
    CURLU* u = curl_url();
    char* host = nullptr;
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        out = host;
    }
    curl_free(host);
    curl_url_cleanup(u);
    return out;
}

}  // namespace net
