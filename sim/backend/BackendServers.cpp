// The simulator's two servers on loopback, the API's and the news service's: binding them (never sharing a port with
// another listener), starting and stopping them, their connections (a gate where silent clients wait without holding
// a thread, workers for clients that speak), writing an answer into a response, and the embedded simulator the
// application starts with itself.
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulatorImpl.h"

namespace sim {

using fnd::Log;

namespace {

constexpr std::string_view kTag = "BackendSimulator";

bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

std::string peerOf(const httplib::Request& req) { return req.remote_addr + ":" + std::to_string(req.remote_port); }

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// The listening sockets may take a port whose earlier connections still linger (a restart on the same
// ports), but never share one with another listener: the library's default would let a second simulator
// bind the same port, and clients would reach either of them.
void exclusiveListener(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Binds a server to the port (0: one the system chooses); the port, or -1 with the reason.
int bindServer(httplib::Server& server, const std::string& host, int port, std::string& reason) {
    errno = 0;
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound > 0) return bound;
    const int error = errno;
    const std::string where = urlHost(host) + ":" + std::to_string(port);
    reason = error == EADDRINUSE ? "port " + where + " is in use by another program"
                                 : "cannot listen on " + where + (error ? std::string(": ") + std::strerror(error) : "");
    return -1;
}

// Whether a listener could bind 127.0.0.1:port now (nothing else listens there).
bool loopbackPortFree(int port) {
    if (port <= 0 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The ports the last embedded simulator on the key directory listened on ("ports.json" beside the orders).
constexpr const char* kPortsFile = "/ports.json";

// The port of a URL replaced (or added), when its host is loopback; nothing otherwise.
std::optional<std::string> onLoopbackPort(const std::string& url, int port) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const size_t hostStart = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", hostStart), url.size());
    size_t hostEnd = end;
    if (url.compare(hostStart, 1, "[") == 0) {
        hostEnd = url.find(']', hostStart);
        if (hostEnd == std::string::npos || hostEnd > end) return std::nullopt;
        ++hostEnd;
    } else if (const size_t colon = url.find(':', hostStart); colon < end) {
        hostEnd = colon;
    }
    std::string host = url.substr(hostStart, hostEnd - hostStart);
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (!isLoopback(host)) return std::nullopt;
    return url.substr(0, hostEnd) + ":" + std::to_string(port) + url.substr(end);
}

// How long a server waits on a client that is silent: from its connect to the first bytes of its TLS handshake, and
// from its handshake or its last reply to the first bytes of its next request. A client on a loaded machine may
// stall for seconds there, and a silent connection holds no worker (ConnectionGate). stop() does not wait these out.
constexpr time_t kClientWaitSeconds = 60;
// Once a client has begun, the whole of what it began is due within these: its TLS handshake from its first bytes,
// a request's head from its first bytes, and its body once the head is read. A client that trickles is closed at
// them, whatever it sends meanwhile.
constexpr auto kHandshakeWait = std::chrono::seconds(5);
constexpr auto kHeadWait = std::chrono::seconds(5);
constexpr auto kBodyWait = std::chrono::seconds(5);
// A body streaming in is read on by its worker while its next bytes follow within this; a client that pauses longer
// waits in the gate, holding no worker.
constexpr auto kFollowingBytes = std::chrono::milliseconds(20);
// Each write of a reply waits at most this for the client to take it.
constexpr time_t kWriteWaitSeconds = 5;
// A request head longer than this goes to the HTTP library as it stands, which refuses it.
constexpr size_t kMaxHeadBytes = 64 * 1024;

// The connections a server accepted, each from the start of its TLS handshake until the library releases it
// (the library closes the socket only after that, so a socket held here is always its connection's own). stop()
// ends the reading side of each, so that a worker reading a request body returns at once while a reply under way
// still goes out; a connection whose handshake starts after that is ended as it starts.
class AcceptedConnections {
public:
    AcceptedConnections() = default;
    AcceptedConnections(const AcceptedConnections&) = delete;
    AcceptedConnections& operator=(const AcceptedConnections&) = delete;

    // Follows the connections of the TLS context (its handshakes and its releases).
    void follow(SSL_CTX* context) {
        SSL_CTX_set_app_data(context, this);
        SSL_CTX_set_info_callback(context, &AcceptedConnections::onTlsState);
    }

    void endAll() {
        std::lock_guard lock(m_);
        ending_ = true;
        for (const auto& [ssl, sock] : open_) ::shutdown(sock, SHUT_RD);
    }

private:
    static int index() {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &AcceptedConnections::onRelease);
        return index;
    }

    static void onTlsState(const SSL* ssl, int where, int) {
        if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_get_ex_data(ssl, index()) != nullptr) return;
        auto* self = static_cast<AcceptedConnections*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        if (self == nullptr) return;
        // OpenSSL hands its callbacks the connection as const; its data slot is the callbacks' to set.
        SSL_set_ex_data(const_cast<SSL*>(ssl), index(), self);
        std::lock_guard lock(self->m_);
        const int sock = SSL_get_fd(ssl);
        if (sock < 0) return;
        self->open_[ssl] = sock;
        if (self->ending_) ::shutdown(sock, SHUT_RD);
    }

    static void onRelease(void* ssl, void* self, CRYPTO_EX_DATA*, int, long, void*) {
        if (self == nullptr) return;
        auto& connections = *static_cast<AcceptedConnections*>(self);
        std::lock_guard lock(connections.m_);
        connections.open_.erase(static_cast<const SSL*>(ssl));
    }

    std::mutex m_;
    std::map<const SSL*, int> open_;  // the socket of each
    bool ending_ = false;
};

// The most workers a server has. A worker takes a connection only for what its client has sent: a step of its TLS
// handshake, reading what came of a request, or a request whose head came whole (its body due within kBodyWait);
// connections waiting for their clients wait in the gate (ConnectionGate) and hold none.
constexpr size_t kMaxConnectionWorkers = 256;

// The workers of a server's connections: one more whenever a connection is ready and every worker is busy, up to
// kMaxConnectionWorkers; each ends when shut down.
class ConnectionWorkers {
public:
    ConnectionWorkers() = default;
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    void enqueue(std::function<void()> connection) {
        std::lock_guard lock(m_);
        if (ending_) return;
        waiting_.push_back(std::move(connection));
        if (waiting_.size() > idle_ && workers_.size() < kMaxConnectionWorkers) {
            workers_.push_back(std::make_unique<httplib::ThreadPool>(1));
            workers_.back()->enqueue([this] { serve(); });
        }
        ready_.notify_one();
    }

    // Ends the workers once the work they took is done; work not taken yet is dropped (its connection closed).
    void shutdown() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_);
            if (ending_) return;
            ending_ = true;
            dropped.swap(waiting_);
        }
        ready_.notify_all();
        dropped.clear();
        for (const auto& worker : workers_) worker->shutdown();
    }

private:
    void serve() {
        std::unique_lock lock(m_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
            --idle_;
            if (waiting_.empty()) return;
            std::function<void()> connection = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            connection();
            connection = nullptr;
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> waiting_;  // ready connections no worker has taken up yet
    std::vector<std::unique_ptr<httplib::ThreadPool>> workers_;  // each of one thread
    size_t idle_ = 0;  // workers waiting for a connection
    bool ending_ = false;
};

// The descriptors of this process that its servers' connections hold, each counted from its accept to its close.
std::atomic<size_t> g_connectionsHeld{0};

// The descriptors kept back from connections: whatever the clients do, the process keeps at least these (a quarter of
// its limit when that is more) for what else it opens, the application's own transfers and files when the simulator
// runs inside it, and the servers' own.
constexpr size_t kReservedDescriptors = 256;

// The most connections this process's servers hold at once: the soft limit on its descriptors, read as each comes
// (it may change while the servers run), less the reserve.
size_t connectionBudget() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return SIZE_MAX / 2;
    const size_t limit = size_t(files.rlim_cur);
    const size_t reserve = std::max(kReservedDescriptors, limit / 4);
    return limit > 2 * reserve ? limit - reserve : limit / 2;
}

// An accepted connection (its socket never blocks): its TLS session, what its client has sent of requests that the
// HTTP library has not read yet, how many more requests it may carry, by when its client must have done what it is
// doing (silent: begun its handshake or its next request; speaking: finished it, a request's body within its wait
// from its head), and when its client was last heard from (or the connection accepted, or its last reply given).
// Closed when dropped.
struct Connection {
    Connection(int s, size_t requests, std::chrono::steady_clock::time_point silentUntil)
        : sock(s), requestsLeft(requests), due(silentUntil), heard(std::chrono::steady_clock::now()) {
        ++g_connectionsHeld;
    }
    ~Connection() {
        if (ssl != nullptr) SSL_free(ssl);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        --g_connectionsHeld;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int sock;
    SSL* ssl = nullptr;
    bool handshaken = false;
    std::string received;
    size_t requestsLeft;
    bool speaking = false;
    bool headCame = false;  // the head of the request under way came whole; its body is awaited
    bool ended = false;     // its client closed its side
    std::chrono::steady_clock::time_point due;
    std::chrono::steady_clock::time_point heard;
    bool wantsWrite = false;  // its TLS session waits to write, not to read
};

// Whether the client of a connection has sent something not read yet, or closed it: then it is not silent.
bool somethingCame(int sock) {
    pollfd p{sock, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Whether the client of a silent connection is gone having sent nothing more: it closed or reset its side, and no byte
// waits to be read. Such a connection is closed where it waits, with no worker's time spent on it.
bool goneUnheard(int sock) {
    char byte = 0;
    const ssize_t n = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Where a connection waits for its client: while it is silent, and between the pieces of a handshake or a request
// head it trickles. One thread watches every waiting socket (epoll) and hands a connection to the workers once its
// client has sent something (or closed), so that any number of silent, idle or trickling clients keep no worker and
// no other client waiting. A connection whose time ran out (Connection::due) is closed (one whose request head came is
// handed on instead, to be answered), and so is every one at stop(). With a cap, only a connection whose client has
// been silent past kSilentPastCap and has begun nothing may be closed for it: the one silent longest, when one more
// comes past the cap, and at each sweep those beyond the cap; a connection of a client that spoke since, or whose
// request is under way, is never closed unread. Whatever the cap, the connections of the process's servers hold no more
// descriptors than its budget (connectionBudget()): at it, a new connection closes the one silent longest of its gate,
// however young (one whose client has not begun its handshake before one that has done it), or is itself closed when
// none is silent; a connection whose request is under way is never closed for it. A client gone having sent nothing is closed here, with no worker's time spent on it.
class ConnectionGate {
public:
    using Ready = std::function<void(std::unique_ptr<Connection>)>;

    ConnectionGate(Ready ready, size_t cap)
        : ready_(std::move(ready)), cap_(cap), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = wake_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
        loop_.enqueue([this] { watch(); });
    }
    ~ConnectionGate() {
        stop();
        ::close(epoll_);
        ::close(wake_);
    }
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // The connection waits for its client until its due time; closed at once once the gate has stopped. A connection
    // just accepted (`fresh`) is held only within the process's budget of descriptors.
    void park(std::unique_ptr<Connection> connection, bool fresh = false) {
        std::vector<std::unique_ptr<Connection>> pushedOut;
        std::lock_guard lock(m_);
        if (ending_) return;
        const auto now = std::chrono::steady_clock::now();
        if (fresh) {
            // Within the budget, counting this one: the oldest silent ones go first; with none, this one.
            const size_t budget = connectionBudget();
            while (g_connectionsHeld.load() - pushedOut.size() > budget) {
                auto oldest = oldestSilent(now, false);
                if (oldest == waiting_.end()) return;
                pushedOut.push_back(release(oldest));
            }
        }
        epoll_event e{};
        e.events = (connection->wantsWrite ? EPOLLOUT : EPOLLIN) | EPOLLRDHUP;
        e.data.fd = connection->sock;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection->sock, &e) != 0) return;
        if (cap_ != 0 && waiting_.size() >= cap_) {
            if (auto oldest = oldestSilent(now, true); oldest != waiting_.end()) pushedOut.push_back(release(oldest));
        }
        const int sock = connection->sock;
        waiting_[sock] = std::move(connection);
    }

    // Closes the waiting connection whose client has been silent longest, if one has begun nothing: a descriptor for
    // the next.
    void closeSilentLongest() {
        std::unique_ptr<Connection> closing;
        std::lock_guard lock(m_);
        if (auto oldest = oldestSilent(std::chrono::steady_clock::now(), false); oldest != waiting_.end())
            closing = release(oldest);
    }

    // Closes every waiting connection and ends the watch.
    void stop() {
        {
            std::lock_guard lock(m_);
            if (ending_) return;
            ending_ = true;
        }
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        loop_.shutdown();
        std::map<int, std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(m_);
            closing.swap(waiting_);
        }
        for (const auto& [sock, w] : closing) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
    }

private:
    // How often the watch looks for connections whose time ran out.
    static constexpr int kSweepMillis = 250;

    using Waiting = std::map<int, std::unique_ptr<Connection>>;

    // The waiting connection whose client has been silent longest and may be closed: for the cap (`pastCap`), only one
    // silent past kSilentPastCap; for the budget, any that has begun nothing and has sent nothing since, one whose
    // client has not even begun its handshake before one that has done it. Called with `m_` held.
    Waiting::iterator oldestSilent(std::chrono::steady_clock::time_point now, bool pastCap) {
        auto oldest = waiting_.end();
        const auto before = [pastCap](const Connection& a, const Connection& b) {
            if (!pastCap && (a.ssl == nullptr) != (b.ssl == nullptr)) return a.ssl == nullptr;
            return a.heard < b.heard;
        };
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            const Connection& c = *it->second;
            if (c.speaking || (pastCap && now - c.heard < kSilentPastCap)) continue;
            if (oldest != waiting_.end() && !before(c, *oldest->second)) continue;
            if (!somethingCame(c.sock) || goneUnheard(c.sock)) oldest = it;
        }
        return oldest;
    }

    // Takes the connection out of the watch; called with `m_` held.
    std::unique_ptr<Connection> release(Waiting::iterator it) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
        std::unique_ptr<Connection> taken = std::move(it->second);
        waiting_.erase(it);
        return taken;
    }

    // Whether the cap may close the connection: its client has begun nothing, has been silent past kSilentPastCap,
    // and has sent nothing since.
    static bool closeable(const Connection& c, std::chrono::steady_clock::time_point now) {
        return !c.speaking && now - c.heard >= kSilentPastCap && !somethingCame(c.sock);
    }

    void watch() {
        epoll_event events[64];
        for (;;) {
            const int n = ::epoll_wait(epoll_, events, int(std::size(events)), kSweepMillis);
            std::vector<std::unique_ptr<Connection>> spoken, late;
            {
                std::lock_guard lock(m_);
                if (ending_) return;
                for (int i = 0; i < n; ++i) {
                    const auto it = waiting_.find(events[i].data.fd);
                    if (it == waiting_.end()) continue;
                    const Connection& c = *it->second;
                    // A client that closed or reset having begun nothing is done with: a flood of connections opened
                    // and closed at once costs no worker, and keeps no speaking client waiting behind it.
                    const bool gone = (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0 && !c.speaking &&
                                      c.received.empty() && goneUnheard(c.sock);
                    (gone ? late : spoken).push_back(release(it));
                }
                const auto now = std::chrono::steady_clock::now();
                for (auto it = waiting_.begin(); it != waiting_.end();) {
                    if (it->second->due > now) {
                        ++it;
                        continue;
                    }
                    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                    // A request whose head came is answered (its body did not come whole in time), never closed unread.
                    (it->second->headCame ? spoken : late).push_back(std::move(it->second));
                    it = waiting_.erase(it);
                }
                // Beyond the budget (the limit lowered while they wait), those silent longest go first.
                for (const size_t budget = connectionBudget(); g_connectionsHeld.load() - late.size() > budget;) {
                    const auto oldest = oldestSilent(now, false);
                    if (oldest == waiting_.end()) break;
                    late.push_back(release(oldest));
                }
                if (cap_ != 0 && waiting_.size() > cap_) {
                    std::vector<std::map<int, std::unique_ptr<Connection>>::iterator> silent;
                    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
                        if (closeable(*it->second, now)) silent.push_back(it);
                    if (silent.size() > cap_) {
                        std::sort(silent.begin(), silent.end(),
                                  [](const auto& a, const auto& b) { return a->second->heard < b->second->heard; });
                        for (size_t i = 0; i < silent.size() - cap_; ++i) {
                            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, silent[i]->first, nullptr);
                            late.push_back(std::move(silent[i]->second));
                            waiting_.erase(silent[i]);
                        }
                    }
                }
            }
            late.clear();
            for (auto& connection : spoken) ready_(std::move(connection));
        }
    }

    Ready ready_;
    const size_t cap_;  // 0: none
    int epoll_;
    int wake_;
    std::mutex m_;
    std::map<int, std::unique_ptr<Connection>> waiting_;  // by socket
    bool ending_ = false;
    httplib::ThreadPool loop_{1};
};

// Waits until the socket is ready for the events or the time comes; whether it is (or has ended).
bool socketReady(int sock, short events, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = ::poll(&p, 1, int(std::min<int64_t>(left.count(), INT32_MAX)));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

// The stream of a connection's TLS session, as the HTTP library reads a request from and writes its reply to: what
// the client sent of it already first, then the session; reads wait for the client until the request's due time,
// each write at most the write wait.
class TlsStream final : public httplib::Stream {
public:
    TlsStream(Connection& connection, std::chrono::steady_clock::time_point readUntil, time_t writeSeconds)
        : connection_(connection), readUntil_(readUntil), writeWait_(std::chrono::seconds(writeSeconds)) {}
    // What it read of what came leaves the connection at once (the library reads a head a byte at a time).
    ~TlsStream() override { connection_.received.erase(0, taken_); }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    bool is_readable() const override {
        return connection_.received.size() > taken_ || SSL_has_pending(connection_.ssl) == 1 ||
               socketReady(connection_.sock, POLLIN, readUntil_);
    }
    bool is_writable() const override {
        return socketReady(connection_.sock, POLLOUT, std::chrono::steady_clock::now() + writeWait_);
    }
    ssize_t read(char* ptr, size_t size) override {
        const std::string& received = connection_.received;
        if (received.size() > taken_) {
            const size_t n = std::min(size, received.size() - taken_);
            std::memcpy(ptr, received.data() + taken_, n);
            taken_ += n;
            return ssize_t(n);
        }
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(connection_.ssl, ptr, int(std::min<size_t>(size, INT32_MAX)));
            if (n > 0) return n;
            const int error = SSL_get_error(connection_.ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN) return 0;
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -1;
            if (!socketReady(connection_.sock, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, readUntil_)) return -1;
        }
    }
    ssize_t write(const char* ptr, size_t size) override {
        const auto until = std::chrono::steady_clock::now() + writeWait_;
        for (;;) {
            // A write that must wait is tried again with the same bytes, as the TLS library asks.
            ERR_clear_error();
            const int n = SSL_write(connection_.ssl, ptr, int(std::min<size_t>(size, INT32_MAX)));
            if (n > 0) return n;
            const int error = SSL_get_error(connection_.ssl, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -1;
            if (!socketReady(connection_.sock, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until)) return -1;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(&getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(&getsockname, ip, port); }
    socket_t socket() const override { return connection_.sock; }

private:
    void addressOf(int (*name)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        char text[INET6_ADDRSTRLEN] = {};
        if (name(connection_.sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        if (address.ss_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
            ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            port = ntohs(v4.sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            port = ntohs(v6.sin6_port);
        }
        ip = text;
    }

    Connection& connection_;
    size_t taken_ = 0;  // of connection_.received
    std::chrono::steady_clock::time_point readUntil_;
    std::chrono::steady_clock::duration writeWait_;
};

// Each call into the TLS library on a connection clears the thread's error queue first (ERR_clear_error): a worker
// goes from connection to connection, and an error one left there (a client gone mid-handshake) would otherwise make
// the next one's "wait for more" read as a failure, and close it unread.

// How much of a request has come: none of it, its head (its body still due), or all of it. "All of it" is also
// whatever the HTTP library will read no further or refuse as it stands: a head past any head's length, a body
// announced or grown past the limit, framing it cannot read, or the client's end.
enum class Came { Part, Head, Whole };

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// What a request head says of its body: its method, and the value of each header that frames it (nothing when absent).
struct HeadSays {
    std::string_view method;
    std::optional<std::string_view> contentLength, transferEncoding, expect;
    size_t expectLine = std::string::npos;  // where the "Expect" line starts, and its length with its line end
    size_t expectLineLength = 0;
};

HeadSays readHead(std::string_view head) {
    HeadSays says;
    size_t at = head.find("\r\n");
    says.method = head.substr(0, std::min(head.find(' '), at));
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
            if (sameWord(name, "Content-Length") && !says.contentLength) says.contentLength = value;
            if (sameWord(name, "Transfer-Encoding")) says.transferEncoding = value;
            if (sameWord(name, "Expect")) {
                says.expect = value;
                says.expectLine = start;
                says.expectLineLength = end - start + 2;
            }
        }
        at = end < head.size() ? end : std::string_view::npos;
    }
    return says;
}

// Whether a chunked body has come whole (its last chunk and its trailer), or cannot be read as one.
bool chunkedBodyCame(std::string_view body) {
    size_t at = 0;
    for (;;) {
        const size_t eol = body.find("\r\n", at);
        if (eol == std::string_view::npos) return body.size() - at > 1024;  // a size line that never ends does not read
        size_t size = 0, digits = 0;
        for (size_t i = at; i < eol && std::isxdigit(static_cast<unsigned char>(body[i])); ++i, ++digits) {
            if (size > (SIZE_MAX >> 4)) return true;
            size = size * 16 + size_t(std::isdigit(static_cast<unsigned char>(body[i])) ? body[i] - '0'
                                                                                       : std::tolower(body[i]) - 'a' + 10);
        }
        if (digits == 0) return true;
        at = eol + 2;
        if (size == 0) {
            for (;;) {
                const size_t end = body.find("\r\n", at);
                if (end == std::string_view::npos) return false;
                if (end == at) return true;
                at = end + 2;
            }
        }
        if (body.size() - at < size + 2) return false;
        at += size;
        if (body.compare(at, 2, "\r\n") != 0) return true;
        at += 2;
    }
}

// How much of the next request has come of what a client sent (`ended`: and then closed its side), a body being read
// up to `maxBody` bytes.
Came requestCame(const std::string& received, bool ended, size_t maxBody) {
    const size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) return received.size() >= kMaxHeadBytes || (ended && !received.empty()) ? Came::Whole : Came::Part;
    const HeadSays says = readHead(std::string_view(received).substr(0, headEnd));
    const std::string_view body = std::string_view(received).substr(headEnd + 4);
    // Beyond the limit the library refuses the body, whatever its framing; a chunked one carries a little more.
    if (ended || body.size() > maxBody + 64 * 1024) return Came::Whole;
    if (says.transferEncoding && says.transferEncoding->find("chunked") != std::string_view::npos)
        return chunkedBodyCame(body) ? Came::Whole : Came::Head;
    if (says.contentLength) {
        uint64_t length = 0;
        const auto [end, error] =
            std::from_chars(says.contentLength->data(), says.contentLength->data() + says.contentLength->size(), length);
        if (error != std::errc() || end != says.contentLength->data() + says.contentLength->size() || length > maxBody)
            return Came::Whole;
        return body.size() >= length ? Came::Whole : Came::Head;
    }
    // Without a length, the library reads the body of these until the client's end; the others have none.
    for (const char* method : {"POST", "PUT", "PATCH", "PRI", "DELETE"})
        if (says.method == method) return Came::Head;
    return Came::Whole;
}

// The server's certificate and key as read from their texts. Every simulator of a process serves the same ones, so
// the last pair read is kept for the next simulator (reading a key costs more than a whole session's handshakes).
struct ServerIdentity {
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, &X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
};

ServerIdentity readIdentity(const std::string& certPem, const std::string& keyPem) {
    static std::mutex mutex;
    static std::string lastCertPem, lastKeyPem;
    static ServerIdentity last;
    std::lock_guard lock(mutex);
    if (!last.cert || certPem != lastCertPem || keyPem != lastKeyPem) {
        std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(certPem.data(), int(certPem.size())),
                                                          &BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.data(), int(keyPem.size())),
                                                         &BIO_free);
        ServerIdentity read;
        read.cert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
        read.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!read.cert || !read.key) return {};
        last = std::move(read);
        lastCertPem = certPem;
        lastKeyPem = keyPem;
    }
    ServerIdentity shared;
    if (X509_up_ref(last.cert.get()) == 1) shared.cert.reset(last.cert.get());
    if (EVP_PKEY_up_ref(last.key.get()) == 1) shared.key.reset(last.key.get());
    return shared;
}

// A server of the simulator: the HTTP library's TLS server and request handling, with the accept loop, the
// connections' TLS sessions and waits its own. An accepted connection waits in the gate for its client; a worker
// takes it only to go on with what came (a step of the handshake, the bytes of a request head) and to serve a
// request whose head came whole, so that a client that stalls or trickles holds no worker. Its accepted connections
// are followed so that stop() ends them.
class SimServer final : public httplib::SSLServer {
public:
    // `waitingCap`: the most connections kept waiting for their clients (0: no cap).
    SimServer(X509* cert, EVP_PKEY* key, size_t waitingCap)
        : httplib::SSLServer(cert, key),
          gate_([this](std::unique_ptr<Connection> c) { onSpoken(std::move(c)); }, waitingCap) {
        if (ssl_context() != nullptr) connections_.follow(ssl_context());
    }
    ~SimServer() override {
        stopServing();
        if (const int listener = svr_sock_.exchange(INVALID_SOCKET); listener != INVALID_SOCKET) ::close(listener);
        ::close(wake_);
    }

    // Lets the bound socket hold as many connections not yet accepted as the system allows: with the library's few, a
    // burst of clients connecting at once would see their connects dropped and tried again a second later.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

    // The accept loop, until stopServing(): each connection the bound socket takes goes to the gate. A descriptor that
    // runs out (the process's or the system's) neither ends it nor makes it spin: the gate closes the connection silent
    // longest, and the loop takes the next connections after a pause; one that failed before it was taken is passed
    // over. False at once when nothing is bound.
    bool acceptAll() {
        const int listener = svr_sock_;
        if (listener == INVALID_SOCKET) return false;
        ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
        accepting_ = true;
        bool told = false;  // said once in the log
        for (bool pause = false;;) {
            // A pause waits for stopServing() alone, not for the listener, which stays ready while connections wait.
            pollfd ready[2] = {{wake_, POLLIN, 0}, {listener, POLLIN, 0}};
            if (::poll(ready, pause ? 1 : 2, pause ? kAcceptPauseMillis : -1) < 0 && errno != EINTR) pause = true;
            if (ending_) return true;
            pause = false;
            for (int taken = 0; taken < kAcceptBatch && !pause; ++taken) {
                const int sock = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (sock >= 0) {
                    // A client already gone having sent nothing (a flood that opens and closes) takes nothing more.
                    if (goneUnheard(sock)) {
                        ::close(sock);
                        continue;
                    }
                    // A reply goes out as it is written: a kept connection's next request never waits on a delayed
                    // acknowledgement of the last reply's tail.
                    const int on = 1;
                    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    gate_.park(std::make_unique<Connection>(sock, keep_alive_max_count_, silentUntil()), true);
                    continue;
                }
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK) break;
                if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
                pause = true;
                if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) gate_.closeSilentLongest();
                if (!ending_ && !std::exchange(told, true))
                    Log::warning(kTag, std::string("connections wait, not taken: ") + std::strerror(error));
            }
        }
    }

    // Whether the accept loop has begun.
    bool accepting() const { return accepting_; }

    // Ends the accept loop and every connection; the workers then return without waiting on a client.
    void stopServing() {
        ending_ = true;
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        connections_.endAll();
        gate_.stop();
        workers_.shutdown();
    }

private:
    // The most connections the accept loop takes before it looks for stopServing() again, and its pause when no
    // descriptor is left.
    static constexpr int kAcceptBatch = 256;
    static constexpr int kAcceptPauseMillis = 50;

    // The HTTP library's own accept loop is not run; a connection never comes here.
    bool process_and_close_socket(socket_t sock) override {
        ::close(sock);
        return false;
    }

    static std::chrono::steady_clock::time_point silentUntil() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(kClientWaitSeconds);
    }

    void onSpoken(std::unique_ptr<Connection> c) {
        auto shared = std::make_shared<std::unique_ptr<Connection>>(std::move(c));
        workers_.enqueue([this, shared] { serve(std::move(*shared)); });
    }

    // The client has sent something: the handshake goes on, or what came of a request is read, and each request that
    // came whole (head and body) is served; then the connection waits in the gate again, or is closed when it is done.
    // A request whose head came and whose body did not come whole in time is served too, the library answering it.
    void serve(std::unique_ptr<Connection> c) {
        c->heard = std::chrono::steady_clock::now();
        // Bytes came from a silent client: it has begun its handshake or its next request, due whole from now.
        if (!c->speaking) {
            c->speaking = true;
            c->due = c->heard + (c->handshaken ? kHeadWait : kHandshakeWait);
        }
        if (!c->handshaken) {
            if (c->ssl == nullptr) {
                c->ssl = SSL_new(ssl_context());
                if (c->ssl == nullptr || SSL_set_fd(c->ssl, c->sock) != 1) return;
            }
            ERR_clear_error();
            const int accepted = SSL_accept(c->ssl);
            if (accepted != 1) {
                const int error = SSL_get_error(c->ssl, accepted);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return;
                c->wantsWrite = error == SSL_ERROR_WANT_WRITE;
                gate_.park(std::move(c));
                return;
            }
            c->wantsWrite = false;
            c->handshaken = true;
            c->speaking = false;
            c->due = silentUntil();
            c->heard = std::chrono::steady_clock::now();
        }
        for (;;) {
            if (!readWhatCame(*c)) return;
            const Came came = requestCame(c->received, c->ended, payload_max_length_);
            const auto now = std::chrono::steady_clock::now();
            if (came != Came::Whole && !(c->headCame && now >= c->due)) {
                if (c->ended) return;
                // A request begun after the last one, with no more of it, is due whole from now.
                if (!c->received.empty() && !c->speaking) {
                    c->speaking = true;
                    c->due = now + kHeadWait;
                }
                // Its head came: its body is due within its own wait, the client asked to go on when it asks.
                if (came == Came::Head && !c->headCame) {
                    c->headCame = true;
                    c->due = now + kBodyWait;
                    if (!goOnIfAsked(*c)) return;
                }
                gate_.park(std::move(c));
                return;
            }
            TlsStream stream(*c, came == Came::Whole ? now + kBodyWait : c->due, kWriteWaitSeconds);
            bool closed = false;
            const bool last = c->requestsLeft <= 1;
            const bool served = process_request(stream, last, closed, [&](httplib::Request& req) { req.ssl = c->ssl; });
            --c->requestsLeft;
            if (!served || closed || last || c->ended) {
                if (served) SSL_shutdown(c->ssl);
                return;
            }
            c->speaking = false;
            c->headCame = false;
            c->due = silentUntil();
            c->heard = std::chrono::steady_clock::now();
            c->wantsWrite = false;
        }
    }

    // Reads what the client has sent of its request, up to the whole of it, without waiting on the client (a body
    // still streaming in is read on while its bytes follow closely); false when the connection failed (or its client
    // closed it having sent nothing more).
    bool readWhatCame(Connection& c) const {
        char buffer[16 * 1024];
        bool took = false;
        while (requestCame(c.received, c.ended, payload_max_length_) != Came::Whole) {
            ERR_clear_error();
            const int n = SSL_read(c.ssl, buffer, int(sizeof buffer));
            if (n > 0) {
                c.received.append(buffer, size_t(n));
                took = true;
                continue;
            }
            const int error = SSL_get_error(c.ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN) {
                c.ended = true;
                return !c.received.empty();
            }
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
            if (error == SSL_ERROR_WANT_READ && took && c.received.find("\r\n\r\n") != std::string::npos &&
                socketReady(c.sock, POLLIN, std::chrono::steady_clock::now() + kFollowingBytes)) {
                took = false;
                continue;
            }
            c.wantsWrite = error == SSL_ERROR_WANT_WRITE;
            break;
        }
        return true;
    }

    // A client whose head asks to be told to go on before it sends its body ("Expect: 100-continue") is told so here,
    // its body then awaited in the gate; the header leaves the head, so that the library does not tell it again. False
    // when the word could not be written.
    static bool goOnIfAsked(Connection& c) {
        const HeadSays says = readHead(std::string_view(c.received).substr(0, c.received.find("\r\n\r\n")));
        if (!says.expect || !sameWord(*says.expect, "100-continue")) return true;
        c.received.erase(says.expectLine, says.expectLineLength);
        constexpr std::string_view kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWriteWaitSeconds);
        for (;;) {
            ERR_clear_error();
            const int n = SSL_write(c.ssl, kGoOn.data(), int(kGoOn.size()));
            if (n > 0) return true;
            const int error = SSL_get_error(c.ssl, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
            if (!socketReady(c.sock, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until)) return false;
        }
    }

    AcceptedConnections connections_;
    ConnectionWorkers workers_;
    ConnectionGate gate_;
    int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // stopServing() ends the accept loop's wait
    std::atomic<bool> accepting_ = false;
    std::atomic<bool> ending_ = false;
};

SimServer& simServer(httplib::SSLServer& server) { return static_cast<SimServer&>(server); }

}  // namespace

// A directory another simulator holds is left to it: nothing is read from it or written to it, and start() refuses.
BackendSimulator::Impl::Impl(BackendConfig c)
    : parts::FolderLock(c.orderDirectory),
      parts::Orders(refused() ? std::string() : c.orderDirectory),
      parts::Money(refused() ? std::string() : c.orderDirectory),
      config(std::move(c)) {}

// Defined beside the servers, whose types the other parts do not see.
BackendSimulator::Impl::~Impl() = default;

std::optional<std::pair<int, int>> keptPorts(const std::string& directory) {
    std::string why;
    const auto text = kept::readPlainFile(directory + kPortsFile, why);
    if (!why.empty()) Log::warning(kTag, "the ports kept in " + directory + kPortsFile + " are not read: " + why);
    const auto kept = text ? fnd::Json::read(*text) : std::nullopt;
    if (!kept || !kept->isDictionary()) return std::nullopt;
    const auto api = (*kept)["apiPort"].integer(), news = (*kept)["newsPort"].integer();
    // The numbers are checked as read, before they are narrowed: a port past the int range is no port.
    const auto isPort = [](const std::optional<int64_t>& n) { return n && *n >= 1 && *n <= 65535; };
    if (!isPort(api) || !isPort(news)) return std::nullopt;
    return std::pair{int(*api), int(*news)};
}

// Writes an answer into the HTTP library's response; a hung answer waits first, holding the client's request
// (`peer`, its address and port).
void respond(BackendSimulator::Impl& d, const BackendSimulator::Answer& a, httplib::Response& res,
             const std::string& peer, const std::function<void(const BackendSimulator::Answer&, const std::string&)>& waitWhileHung) {
    waitWhileHung(a, peer);
    if (a.drop) {
        // Promise a body, then fail while writing it: the client sees the connection close mid-reply.
        res.status = 200;
        res.set_content_provider(64, "text/xml", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    (void)d;
    res.status = a.status;
    res.set_content(a.body, a.contentType);
}

void admitDemoShop(fnd::Settings& settings) {
    constexpr const char* kKey = "app.outsideOrderMerchants";
    auto list = fnd::Json::read(settings.text(kKey).value_or(""));
    fnd::Array merchants = list && list->array() ? *list->array() : fnd::Array{};
    for (const fnd::Value& merchant : merchants) {
        if (merchant.stringValue() == kDemoShopMerchantId) return;
    }
    merchants.push_back(fnd::Value(kDemoShopMerchantId));
    settings.set(kKey, fnd::Json::write(fnd::Value(std::move(merchants))));
}

bool BackendSimulator::embeddedWanted() {
    return fnd::Settings::current().text("backend.sim.embedded").value_or("") == "true";
}

std::unique_ptr<BackendSimulator> BackendSimulator::startEmbedded() {
    if (!embeddedWanted()) return nullptr;
    auto config = BackendConfig::fromSettings();
    if (!config) {
        Log::error(kTag, "no simulator keys in the settings' key directory");
        return nullptr;
    }
    // A run on a sandbox listens where the sandbox's last run did when both ports are free, so that what the
    // application kept from that run (the advert pictures' addresses) still reaches this back end; else the
    // system chooses.
    const std::string directory = config->orderDirectory;
    const bool systemChooses = config->apiPort == 0 && config->newsPort == 0 && config->host == "127.0.0.1";
    if (systemChooses && !directory.empty()) {
        if (const auto last = keptPorts(directory); last && last->first != last->second &&
                                                    loopbackPortFree(last->first) && loopbackPortFree(last->second)) {
            config->apiPort = last->first;
            config->newsPort = last->second;
        }
    }
    config->maxWaitingConnections = kEmbeddedWaitingConnections;
    BackendConfig fallback = *config;
    fallback.apiPort = fallback.newsPort = 0;
    auto backend = std::make_unique<BackendSimulator>(std::move(*config));
    backend->addDemoUserFromSettings();
    if (!backend->start()) {
        // The last run's ports were taken in the meantime; a simulator refused its folder is refused on any port.
        if (!systemChooses || backend->config().apiPort == 0 || backend->impl_->refused()) return nullptr;
        backend.reset();  // its hold on the directory goes first
        backend = std::make_unique<BackendSimulator>(std::move(fallback));
        backend->addDemoUserFromSettings();
        if (!backend->start()) return nullptr;
    }
    if (systemChooses && !directory.empty()) {
        const std::string ports = fnd::Json::write(
            fnd::Value{{"apiPort", backend->apiPort()}, {"newsPort", backend->newsPort()}});
        if (!kept::writePlainFile(directory + kPortsFile, ports))
            Log::warning(kTag, "the ports could not be kept in " + directory + kPortsFile);
    }
    admitDemoShop(fnd::Settings::current());
    // The application's endpoints on loopback are this simulator: they name the ports it listens on, which
    // the system chose unless the settings fixed them.
    auto& settings = fnd::Settings::current();
    const std::pair<const char*, int> endpoints[] = {
        {"protocol.apiUrl0", backend->apiPort()},         {"protocol.apiUrl1", backend->apiPort()},
        {"protocol.apiUrl2", backend->apiPort()},         {"protocol.newsServiceUrl", backend->newsPort()},
        {"protocol.agentServiceUrl", backend->newsPort()}, {"protocol.ipEchoUrl", backend->newsPort()},
        {"mall.picServiceUrl", backend->newsPort()}};
    for (const auto& [key, port] : endpoints) {
        if (auto url = onLoopbackPort(settings.text(key).value_or(""), port)) settings.set(key, *url);
    }
    return backend;
}

bool BackendSimulator::start() {
    Impl& d = *impl_;
    if (d.running) return true;
    if (d.refused()) {
        Log::error(kTag, "the simulator cannot start: its folder " + d.config.orderDirectory +
                             (d.holder.empty() ? " cannot be locked: " + d.unlockable
                                               : " is in use by another simulator, process " + d.holder));
        return false;
    }
    if (!isLoopback(d.config.host)) {
        Log::error(kTag, "refusing to listen on a non-loopback address");
        return false;
    }
    const auto [cert, key] = readIdentity(d.config.serverCertPem, d.config.serverKeyPem);
    if (!cert || !key) {
        Log::error(kTag, "the server certificate or key does not read");
        return false;
    }
    // Both services speak TLS with the same certificate: the news service serves pages with a bridge too.
    d.api = std::make_unique<SimServer>(cert.get(), key.get(), d.config.maxWaitingConnections);
    d.news = std::make_unique<SimServer>(cert.get(), key.get(), d.config.maxWaitingConnections);
    if (!d.api->is_valid() || !d.news->is_valid()) {
        Log::error(kTag, "cannot set up TLS");
        return false;
    }
    SSL_CTX_set_min_proto_version(d.api->ssl_context(), TLS1_2_VERSION);
    SSL_CTX_set_min_proto_version(d.news->ssl_context(), TLS1_2_VERSION);

    auto waitHung = [&d](const Answer& a, const std::string& peer) { d.waitWhileHeld(a, peer); };
    for (httplib::Server* server : {static_cast<httplib::Server*>(d.api.get()), static_cast<httplib::Server*>(d.news.get())}) {
        server->set_payload_max_length(d.config.maxBodyBytes);
        // One request per connection unless connections are kept. The waits on a client are the connections' own.
        if (!d.config.keepAlive) server->set_keep_alive_max_count(1);
        server->set_socket_options(exclusiveListener);
    }
    // The body is read here rather than by the HTTP library, whose own, smaller cap on form bodies would
    // otherwise apply before the simulator's limit; a body announced over the limit is refused, not stored.
    d.api->Post(kApiPath, [this, &d, waitHung](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& read) {
        const bool multipart = req.is_multipart_form_data();
        std::string body;
        size_t received = 0;
        bool over = false;
        auto take = [&](const char* data, size_t n) {
            if (n > d.config.maxBodyBytes - received) {
                over = true;
                return false;
            }
            received += n;
            if (!multipart) body.append(data, n);  // a multipart body carries no requestXml form
            return true;
        };
        const bool complete =
            multipart ? read([](const httplib::MultipartFormData&) { return true; }, take) : read(take);
        if (over || res.status == 413) {
            respond(d, d.tooLarge(peerOf(req)), res, peerOf(req), waitHung);
        } else if (!complete) {
            res.status = 400;
        } else {
            respond(d, handleApiPost(body, peerOf(req)), res, peerOf(req), waitHung);
        }
    });
    auto newsHandler = [this, &d, waitHung](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::pair<std::string, std::string>> query(req.params.begin(), req.params.end());
        respond(d, handleNewsGet(req.path, query, req.remote_addr, peerOf(req)), res, peerOf(req), waitHung);
    };
    d.news->Get(std::string(kNewsPrefix) + ".*", newsHandler);
    d.news->Get("/ip", newsHandler);
    d.news->Get(kPicturePath, newsHandler);

    // A restart after stop() listens on the ports it had, so that clients keep their addresses.
    const int apiPort = d.config.apiPort != 0 ? d.config.apiPort : std::max(d.apiPort, 0);
    const int newsPort = d.config.newsPort != 0 ? d.config.newsPort : std::max(d.newsPort, 0);
    std::string reason;
    const int boundApi = bindServer(*d.api, d.config.host, apiPort, reason);
    const int boundNews = boundApi > 0 ? bindServer(*d.news, d.config.host, newsPort, reason) : -1;
    if (boundApi <= 0 || boundNews <= 0) {
        Log::error(kTag, "the simulator cannot start: " + reason);
        d.api.reset();
        d.news.reset();
        return false;
    }
    simServer(*d.api).widenBacklog();
    simServer(*d.news).widenBacklog();
    d.apiPort = boundApi;
    d.newsPort = boundNews;
    {
        std::lock_guard lock(d.m);
        d.stopping = false;
    }
    // The accept loops run on threads of the HTTP library's pool.
    auto ended = std::make_shared<std::atomic<int>>(0);
    d.acceptors = std::make_unique<httplib::ThreadPool>(2);
    for (httplib::SSLServer* server : {d.api.get(), d.news.get()}) {
        d.acceptors->enqueue([server, ended] {
            simServer(*server).acceptAll();
            ++*ended;
        });
    }
    // A loop that ended at once failed.
    while ((!simServer(*d.api).accepting() || !simServer(*d.news).accepting()) && *ended == 0) std::this_thread::yield();
    d.running = true;
    if (*ended != 0) {
        Log::error(kTag, "a simulator server did not start");
        stop();
        return false;
    }
    Log::info(kTag, "listening: API port " + std::to_string(d.apiPort) + ", news port " + std::to_string(d.newsPort));
    return true;
}

void BackendSimulator::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    {
        std::lock_guard lock(d.m);
        d.stopping = true;
        for (Impl::FaultWait& wait : d.faultWaits) {
            wait.clients.clear();
            wait.waiting = 0;
        }
    }
    d.released.notify_all();
    simServer(*d.api).stopServing();
    simServer(*d.news).stopServing();
    d.acceptors->shutdown();
    d.acceptors.reset();
    d.api.reset();
    d.news.reset();
    d.running = false;
}

bool BackendSimulator::running() const { return impl_->running; }

int BackendSimulator::apiPort() const { return impl_->apiPort; }

int BackendSimulator::newsPort() const { return impl_->newsPort; }

std::string BackendSimulator::apiUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->apiPort) + kApiPath;
}

std::string BackendSimulator::newsUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + kNewsPrefix;
}

std::string BackendSimulator::pictureServiceUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + kPicturePath + "?";
}

std::string BackendSimulator::echoUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + "/ip";
}

}  // namespace sim
