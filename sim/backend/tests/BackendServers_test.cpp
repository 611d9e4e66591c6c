// The simulator's servers with clients driven by hand over loopback, one step at a time (connect, TLS handshake,
// request), on the real clock: a client slow to speak is answered, silent or idle ones keep no other client
// waiting, and stop() does not wait on them.
#include "sim/backend/BackendSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

using namespace std::chrono_literals;

// Beyond the HTTP library's default waits on a client (5 s for its handshake, its request and its next request).
constexpr auto kStall = 6s;
// A bound on the real clock far beyond a stop that ends its connections at once, and well within the servers'
// own wait on a client: only a stop that waits its clients out runs into it.
constexpr auto kStopBound = 30s;

// One connection to a simulator server, each step taken when the test says. Every read gives up after 30 s, so a
// server that never answers fails the test rather than hanging it.
class HandClient {
public:
    explicit HandClient(int port) : sock_(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{30, 0};
        ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(sock_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~HandClient() {
        if (ssl_) SSL_free(ssl_);
        ::close(sock_);
    }
    HandClient(const HandClient&) = delete;
    HandClient& operator=(const HandClient&) = delete;

    bool connected() const { return connected_; }

    // The TLS handshake, verifying the server's certificate against the test authority.
    bool handshake() {
        SSL_CTX* context = clientContext();
        if (context == nullptr) return false;
        ssl_ = SSL_new(context);
        SSL_set1_host(ssl_, "localhost");
        SSL_set_fd(ssl_, sock_);
        return SSL_connect(ssl_) == 1;
    }


    // A request as this client sends it.
    static std::string request(const std::string& method, const std::string& path, bool keepAlive,
                               const std::string& form = "") {
        return method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(form.size()) +
               "\r\n" + (form.empty() ? "" : "Content-Type: application/x-www-form-urlencoded\r\n") +
               (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + form;
    }

    // Sends a request and reads its reply: the status line and the body ("" when none came).
    std::pair<std::string, std::string> exchange(const std::string& method, const std::string& path, bool keepAlive,
                                                 const std::string& form = "") {
        const std::string sent = request(method, path, keepAlive, form);
        if (SSL_write(ssl_, sent.data(), int(sent.size())) != int(sent.size())) return {};
        return reply();
    }

    // Reads a reply: its status line and its body ("" when none came).
    std::pair<std::string, std::string> reply() {
        std::string reply;
        size_t length = std::string::npos;
        size_t headEnd = std::string::npos;
        char buffer[4096];
        while (headEnd == std::string::npos || reply.size() < headEnd + 4 + length) {
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.append(buffer, size_t(n));
            if (headEnd == std::string::npos && (headEnd = reply.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = reply.find("Content-Length: ");
                length = at < headEnd ? std::stoul(reply.substr(at + 16)) : 0;
            }
        }
        if (headEnd == std::string::npos) return {};
        return {reply.substr(0, reply.find("\r\n")), reply.substr(headEnd + 4)};
    }

    // Sends bytes as they stand, beneath any TLS session (a handshake's first bytes, say); whether all went.
    bool sendRaw(std::string_view bytes) {
        return ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Sends bytes over the TLS session, as the start of a request; whether all went.
    bool sendTls(std::string_view bytes) { return SSL_write(ssl_, bytes.data(), int(bytes.size())) == int(bytes.size()); }

    // Whether the server has ended the connection by now: its end or a reset is there to read, without waiting.
    bool endedNow() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(sock_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

    // Whether the server has ended the connection: reads meet its end (after whatever it sent last, such as a
    // TLS alert) rather than the read's limit.
    bool endedByServer() {
        char buffer[256];
        if (ssl_) {
            int n = 0;
            while ((n = SSL_read(ssl_, buffer, sizeof buffer)) > 0) {
            }
            return SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ;
        }
        ssize_t n = 0;
        while ((n = ::recv(sock_, buffer, sizeof buffer, 0)) > 0) {
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // Whether the connection is still open: what the server sent is read (and dropped) without waiting, and
    // neither its end nor a reset came.
    bool stillOpen() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(sock_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

private:
    // One context for every client: trusting the test authority, verifying the server.
    static SSL_CTX* clientContext() {
        static SSL_CTX* const context = [] {
            SSL_CTX* made = SSL_CTX_new(TLS_client_method());
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(
                BIO_new_mem_buf(sim::TestPki::shared().caCertPem.data(), int(sim::TestPki::shared().caCertPem.size())),
                &BIO_free);
            std::unique_ptr<X509, decltype(&X509_free)> ca(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                           &X509_free);
            if (made == nullptr || !ca || X509_STORE_add_cert(SSL_CTX_get_cert_store(made), ca.get()) != 1) {
                SSL_CTX_free(made);
                return static_cast<SSL_CTX*>(nullptr);
            }
            SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
            return made;
        }();
        return context;
    }

    int sock_;
    bool connected_ = false;
    SSL* ssl_ = nullptr;
};

sim::BackendConfig serversConfig(bool keepAlive) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey);
    config.keepAlive = keepAlive;
    return config;
}

// A client on a loaded machine may stall between its connect and its handshake, or between its handshake and its
// request, for seconds: the server still answers it, on either service, with or without kept connections.
TEST(BackendServers, AClientSlowToSpeakIsStillAnswered) {
    for (const bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive ? "connections kept" : "one request a connection");
        sim::BackendSimulator backend(serversConfig(keepAlive));
        ASSERT_TRUE(backend.start());
        HandClient beforeHandshake(backend.newsPort());
        HandClient beforeRequest(backend.apiPort());
        ASSERT_TRUE(beforeHandshake.connected());
        ASSERT_TRUE(beforeRequest.connected());
        ASSERT_TRUE(beforeRequest.handshake());
        std::this_thread::sleep_for(kStall);
        ASSERT_TRUE(beforeHandshake.handshake());
        const auto [status, body] = beforeHandshake.exchange("GET", "/ip", keepAlive);
        EXPECT_EQ(status, "HTTP/1.1 200 OK");
        EXPECT_EQ(body, "Current IP Address: 127.0.0.1");
        // An empty post is no request the back end knows, but it is answered.
        EXPECT_EQ(beforeRequest.exchange("POST", "/unifiedAction.do", keepAlive).first.substr(0, 9), "HTTP/1.1 ");
        backend.stop();
    }
}

// stop() ends the connections its servers accepted rather than wait on their clients: one silent since its
// connect, one silent since its handshake, one idle after its reply (kept open when connections are kept).
TEST(BackendServers, StopDoesNotWaitOnSilentOrIdleClients) {
    for (const bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive ? "connections kept" : "one request a connection");
        sim::BackendSimulator backend(serversConfig(keepAlive));
        ASSERT_TRUE(backend.start());
        HandClient silent(backend.apiPort());
        HandClient handshaken(backend.apiPort());
        HandClient idle(backend.newsPort());
        ASSERT_TRUE(silent.connected());
        ASSERT_TRUE(handshaken.handshake());
        ASSERT_TRUE(idle.handshake());
        ASSERT_EQ(idle.exchange("GET", "/ip", keepAlive).first, "HTTP/1.1 200 OK");

        const auto began = std::chrono::steady_clock::now();
        backend.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - began, kStopBound) << "stop() waited on its clients";
        EXPECT_TRUE(silent.endedByServer());
        EXPECT_TRUE(handshaken.endedByServer());
        EXPECT_TRUE(idle.endedByServer());
        // It starts again on the same ports and serves.
        ASSERT_TRUE(backend.start());
        HandClient again(backend.newsPort());
        ASSERT_TRUE(again.handshake());
        EXPECT_EQ(again.exchange("GET", "/ip", false).second, "Current IP Address: 127.0.0.1");
        backend.stop();
    }
}

// Clients that connect and say nothing, that stop after their handshake, or that keep a connection idle after a
// reply, more of them than the HTTP library's own pool has workers (each would hold one for a minute), keep no one
// else's request waiting: a new client is answered while every one of them is still open (within its reads' 30 s,
// where a worker held by a silent client would come free only after a minute).
TEST(BackendServers, SilentAndIdleClientsKeepNoRequestWaiting) {
    const unsigned silentCount = std::max(16u, 2 * std::thread::hardware_concurrency());
    constexpr int kHandshakenCount = 4;
    constexpr int kIdleCount = 4;
    for (const bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive ? "connections kept" : "one request a connection");
        sim::BackendSimulator backend(serversConfig(keepAlive));
        ASSERT_TRUE(backend.start());
        std::vector<std::unique_ptr<HandClient>> quiet;
        if (keepAlive) {
            for (int i = 0; i < kIdleCount; ++i) {
                quiet.push_back(std::make_unique<HandClient>(backend.apiPort()));
                ASSERT_TRUE(quiet.back()->handshake());
                ASSERT_EQ(quiet.back()->exchange("POST", "/unifiedAction.do", true).first.substr(0, 9), "HTTP/1.1 ");
            }
        }
        for (int i = 0; i < kHandshakenCount; ++i) {
            quiet.push_back(std::make_unique<HandClient>(backend.apiPort()));
            ASSERT_TRUE(quiet.back()->handshake());
        }
        for (unsigned i = 0; i < silentCount; ++i) {
            quiet.push_back(std::make_unique<HandClient>(backend.apiPort()));
            ASSERT_TRUE(quiet.back()->connected());
        }

        HandClient asking(backend.apiPort());
        ASSERT_TRUE(asking.handshake()) << "the handshake waited for a worker";
        EXPECT_EQ(asking.exchange("POST", "/unifiedAction.do", keepAlive).first.substr(0, 9), "HTTP/1.1 ");
        for (size_t i = 0; i < quiet.size(); ++i) EXPECT_TRUE(quiet[i]->stillOpen()) << "quiet client " << i;
        backend.stop();
    }
}

// A payer on `backend` with an assets batch of 12.99 applied for, then the servers started: the batch's number
// and the form of its payment, for a client to send over the wire.
void applyForABatchAndStart(sim::BackendSimulator& backend, std::string& batch, std::string& payment) {
    sim::SimulatedUser payer;
    payer.mobileNo = "13800138000";
    payer.balance = sim::kDemoStartBalance;
    backend.addUser(payer);
    simtest::Envelope apply;
    apply.name = "CondominiumAssetsApply";
    apply.token = backend.openSession(payer.mobileNo);
    apply.fields = {{"mobileNoCUS", payer.mobileNo}, {"amount", "1299"}};
    const auto applied = sim::RequestEnvelope::parse(backend.handleApiPost(apply.form()).body);
    ASSERT_TRUE(applied);
    batch = applied->child("assetsbatchno").value_or("");
    ASSERT_FALSE(batch.empty());
    simtest::Envelope pay;
    pay.name = "CondominiumAssets";
    pay.token = apply.token;
    pay.fields = {{"assetsbatchno", batch}, {"orderAmt", "1299"}};
    payment = pay.form();
    ASSERT_TRUE(backend.start());
}

// However many clients connect and say nothing, a paying client is answered within seconds: 700 silent connections
// stand open, more than a server has workers (each would hold one for a minute), while a client pays an assets batch
// over TLS; and every silent one is still open after it, to be served when its client speaks.
TEST(BackendServers, AClientPaysWithinSecondsBehindSevenHundredSilentConnections) {
    constexpr int kSilentCount = 700;
    constexpr auto kPaysWithin = 10s;
    sim::BackendSimulator backend(serversConfig(false));
    std::string batch, payment;
    ASSERT_NO_FATAL_FAILURE(applyForABatchAndStart(backend, batch, payment));

    std::vector<std::unique_ptr<HandClient>> silent;
    for (int i = 0; i < kSilentCount; ++i) {
        silent.push_back(std::make_unique<HandClient>(backend.apiPort()));
        ASSERT_TRUE(silent.back()->connected()) << "silent client " << i;
    }
    const auto began = std::chrono::steady_clock::now();
    HandClient paying(backend.apiPort());
    ASSERT_TRUE(paying.handshake()) << "the handshake waited for a worker";
    const auto [status, body] = paying.exchange("POST", "/unifiedAction.do", false, payment);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    const auto reply = sim::RequestEnvelope::parse(body);
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->child("respCode"), "0000");
    EXPECT_LT(took, kPaysWithin) << "the paying client waited behind the silent ones";
    EXPECT_EQ(backend.order(batch)->status, "paid");
    size_t open = 0;
    for (const auto& client : silent) open += client->stillOpen() ? 1 : 0;
    EXPECT_EQ(open, silent.size());
    // One of them speaks at last and is served.
    ASSERT_TRUE(silent.front()->handshake());
    EXPECT_EQ(silent.front()->exchange("POST", "/unifiedAction.do", false).first.substr(0, 9), "HTTP/1.1 ");
    const auto stopping = std::chrono::steady_clock::now();
    backend.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, kStopBound);
}

// The first flight of a TLS client, its ClientHello record(s), as a client would send it.
std::string clientHello() {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl.get(), in, out);
    SSL_set_tlsext_host_name(ssl.get(), "localhost");
    (void)SSL_connect(ssl.get());  // waits for the server's answer, which never comes
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    return std::string(data, size_t(std::max(size, 0L)));
}

// Clients that begin and stall or trickle hold no worker, and are closed once the whole of what they began is due
// (a few seconds for a handshake, a few for a request head): behind 300 of each kind (one byte of a handshake, half
// a ClientHello, a whole handshake and half a request line, a byte of a handshake every two seconds), a paying client
// is answered within 2 s; every one of them is ended by the server a few seconds after it began; stop() takes no
// longer than its bound.
TEST(BackendServers, AClientPaysWithinSecondsBehindClientsThatStallOrTrickle) {
    constexpr int kEach = 300;
    constexpr auto kPaysWithin = 2s;
    constexpr auto kTrickleEvery = 2s;
    // The servers' whole waits for a handshake and for a request head are a few seconds; beyond these, every client
    // that began and did not finish has been closed (with room for a loaded machine).
    constexpr auto kClosedWithin = 12s;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);  // each client holds two descriptors here: its own and the server's

    sim::BackendSimulator backend(serversConfig(false));
    std::string batch, payment;
    ASSERT_NO_FATAL_FAILURE(applyForABatchAndStart(backend, batch, payment));

    const std::string hello = clientHello();
    ASSERT_GT(hello.size(), 10u);
    std::vector<std::unique_ptr<HandClient>> stalled, tricklers;
    for (int i = 0; i < kEach; ++i) {
        stalled.push_back(std::make_unique<HandClient>(backend.apiPort()));
        ASSERT_TRUE(stalled.back()->sendRaw(hello.substr(0, 1))) << "one byte, client " << i;
        stalled.push_back(std::make_unique<HandClient>(backend.apiPort()));
        ASSERT_TRUE(stalled.back()->sendRaw(hello.substr(0, hello.size() / 2))) << "half a ClientHello, client " << i;
        tricklers.push_back(std::make_unique<HandClient>(backend.apiPort()));
        ASSERT_TRUE(tricklers.back()->sendRaw(hello.substr(0, 1))) << "trickler " << i;
    }
    for (int i = 0; i < kEach; ++i) {
        stalled.push_back(std::make_unique<HandClient>(backend.apiPort()));
        ASSERT_TRUE(stalled.back()->handshake()) << "the handshake waited for a worker, client " << i;
        ASSERT_TRUE(stalled.back()->sendTls("POST /unifiedAction.do HT")) << "half a request line, client " << i;
    }
    const auto lastBegan = std::chrono::steady_clock::now();
    // The tricklers send the next byte of their ClientHello every two seconds, from now until the test ends.
    size_t trickled = 1;
    const auto trickle = [&] {
        for (auto& client : tricklers) (void)client->sendRaw(hello.substr(trickled, 1));
        ++trickled;
    };
    trickle();

    const auto began = std::chrono::steady_clock::now();
    HandClient paying(backend.apiPort());
    const bool handshaken = paying.handshake();
    const auto [status, body] = handshaken ? paying.exchange("POST", "/unifiedAction.do", false, payment)
                                           : std::pair<std::string, std::string>{};
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(handshaken) << "the handshake waited for a worker";
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_LT(took, kPaysWithin) << "the paying client waited behind the stalling ones";
    const auto reply = sim::RequestEnvelope::parse(body);
    EXPECT_TRUE(reply && reply->child("respCode") == "0000") << body;

    // Each stalling or trickling client is closed once what it began is due, whatever it sends meanwhile.
    for (auto at = began + kTrickleEvery; at < lastBegan + kClosedWithin && trickled < hello.size(); at += kTrickleEvery) {
        std::this_thread::sleep_until(at);
        trickle();
    }
    std::this_thread::sleep_until(lastBegan + kClosedWithin);
    size_t stillOpen = 0, stillTrickling = 0;
    for (const auto& client : stalled) stillOpen += client->endedNow() ? 0 : 1;
    for (const auto& client : tricklers) stillTrickling += client->endedNow() ? 0 : 1;
    EXPECT_EQ(stillOpen, 0u) << "clients that began and stalled were kept open";
    EXPECT_EQ(stillTrickling, 0u) << "clients that trickled were kept open";

    const auto stopping = std::chrono::steady_clock::now();
    backend.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, kStopBound);
}

// The embedded simulator's servers keep a capped number of connections waiting for clients silent past a few seconds
// (each one a descriptor of the application's own): beyond the cap, those silent longest are closed once they have
// been silent that long, and the newest are served.
TEST(BackendServers, TheEmbeddedSimulatorClosesTheConnectionSilentLongestPastItsCap) {
    constexpr size_t kOver = 4;
    auto& settings = fnd::Settings::current();
    const std::string dir = fnd::Sandbox::tmp() + "/backend-keys";
    ASSERT_TRUE(sim::TestPki::shared().writeTo(dir));
    settings.set("backend.sim.embedded", "true");
    settings.set("backend.sim.keyDirectory", dir);
    auto backend = sim::BackendSimulator::startEmbedded();
    ASSERT_NE(backend, nullptr);

    std::vector<std::unique_ptr<HandClient>> silent;
    for (size_t i = 0; i < sim::kEmbeddedWaitingConnections + kOver; ++i) {
        silent.push_back(std::make_unique<HandClient>(backend->apiPort()));
        ASSERT_TRUE(silent.back()->connected()) << "silent client " << i;
    }
    std::this_thread::sleep_for(sim::kSilentPastCap + 1s);
    for (size_t i = 0; i < kOver; ++i) EXPECT_TRUE(silent[i]->endedByServer()) << "silent client " << i;
    for (size_t i = kOver; i < silent.size(); ++i) EXPECT_TRUE(silent[i]->stillOpen()) << "silent client " << i;
    // The newest waiting one speaks and is served; one more client is served too.
    ASSERT_TRUE(silent.back()->handshake());
    EXPECT_EQ(silent.back()->exchange("POST", "/unifiedAction.do", false).first.substr(0, 9), "HTTP/1.1 ");
    HandClient asking(backend->apiPort());
    ASSERT_TRUE(asking.handshake());
    EXPECT_EQ(asking.exchange("POST", "/unifiedAction.do", false).first.substr(0, 9), "HTTP/1.1 ");
    backend->stop();
}

// A kept connection's client, idle after its reply, is waited for as a silent one is: its next request, after a stall
// longer than a head's wait, is answered. A next request it has begun is due whole within a head's wait, whether its
// first bytes came with the last request or after its reply: stalled, it is closed a few seconds after it began, not
// after a silent client's minute.
TEST(BackendServers, AKeptConnectionWaitsForItsNextRequestAsForASilentOneAndForOneBegunAsForAHead) {
    constexpr auto kClosedWithin = 12s;
    sim::BackendSimulator backend(serversConfig(true));
    ASSERT_TRUE(backend.start());
    HandClient idle(backend.newsPort()), along(backend.newsPort()), after(backend.newsPort());
    ASSERT_TRUE(idle.handshake());
    ASSERT_TRUE(along.handshake());
    ASSERT_TRUE(after.handshake());
    ASSERT_EQ(idle.exchange("GET", "/ip", true).first, "HTTP/1.1 200 OK");
    ASSERT_TRUE(along.sendTls(HandClient::request("GET", "/ip", true) + "GET /ip HT"));
    ASSERT_EQ(along.reply().first, "HTTP/1.1 200 OK");
    ASSERT_EQ(after.exchange("GET", "/ip", true).first, "HTTP/1.1 200 OK");
    ASSERT_TRUE(after.sendTls("GET /ip HT"));
    const auto began = std::chrono::steady_clock::now();

    std::this_thread::sleep_until(began + kStall);
    EXPECT_EQ(idle.exchange("GET", "/ip", true).second, "Current IP Address: 127.0.0.1") << "an idle client was not waited for";
    std::this_thread::sleep_until(began + kClosedWithin);
    EXPECT_TRUE(along.endedNow()) << "a request begun with the last one was waited for as a silent client";
    EXPECT_TRUE(after.endedNow()) << "a request begun after the last reply was waited for as a silent client";
    backend.stop();
}

constexpr const char* kPayer = "13800138000";
constexpr const char* kPassword = "pay-word";

// A simulator with the payer and its card's PIN, started; `cap` on the connections each server keeps waiting.
std::unique_ptr<sim::BackendSimulator> payingBackend(size_t cap) {
    sim::BackendConfig config = serversConfig(false);
    config.maxWaitingConnections = cap;
    auto made = std::make_unique<sim::BackendSimulator>(config);
    sim::SimulatedUser payer;
    payer.mobileNo = kPayer;
    payer.password = kPassword;
    payer.balance = sim::kDemoStartBalance;
    made->addUser(payer);
    made->setPresentedCardPin("123456");
    EXPECT_TRUE(made->start());
    return made;
}

// A login, then a card charge of a new order, each on a new connection as the application makes them, each timed from
// its connect to its reply: adds the longer of the two to `took`.
void logInAndPay(sim::BackendSimulator& on, std::vector<std::chrono::steady_clock::duration>& took) {
    simtest::Envelope login;
    login.fields = {{"mobileNo", kPayer},
                    {"password", simtest::encryptUnder(sim::TestPki::shared().registKeyPem,
                                                       simtest::passwordBlock(kPassword, kPayer))}};
    auto began = std::chrono::steady_clock::now();
    HandClient logging(on.apiPort());
    ASSERT_TRUE(logging.handshake()) << "the login's handshake failed";
    const auto [loginStatus, loginBody] = logging.exchange("POST", "/unifiedAction.do", false, login.form());
    const auto loginTook = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(loginStatus, "HTTP/1.1 200 OK") << "the login's connection was closed";
    const auto loggedIn = sim::RequestEnvelope::parse(loginBody);
    ASSERT_TRUE(loggedIn && loggedIn->child("respCode") == "0000") << loginBody;

    sim::SimulatedOrder order;
    order.mobileNo = kPayer;
    order.amount = 100;
    const std::string orderId = on.addOrder(order);
    simtest::Envelope charge;
    charge.name = "DravikCardPay";
    charge.token = loggedIn->child("token").value_or("");
    charge.fields = {{"cardInfo", "FF00001a0018"},
                     {"cardPassword", simtest::encryptUnder(sim::TestPki::shared().cardKeyPem,
                                                            simtest::pinBlock(orderId, "123456"))},
                     {"orderId", orderId},
                     {"orderAmt", "100"}};
    began = std::chrono::steady_clock::now();
    HandClient paying(on.apiPort());
    ASSERT_TRUE(paying.handshake()) << "the charge's handshake failed";
    const auto [payStatus, payBody] = paying.exchange("POST", "/unifiedAction.do", false, charge.form());
    took.push_back(std::max(loginTook, std::chrono::steady_clock::now() - began));
    ASSERT_EQ(payStatus, "HTTP/1.1 200 OK") << "the charge's connection was closed";
    const auto paid = sim::RequestEnvelope::parse(payBody);
    EXPECT_TRUE(paid && paid->child("respCode") == "0000") << payBody;
    EXPECT_EQ(on.order(orderId)->status, "paid");
}

// How long a login or a charge may wait behind a flood: 2 s on an idle machine, and on a loaded one twenty times what
// each took here before the flood, in the same run (a machine four times over-committed slows the exchanges, and the
// bound with them, while a client queued behind the flood waits tens of seconds whatever the load).
std::chrono::steady_clock::duration floodBound(sim::BackendSimulator& on) {
    std::vector<std::chrono::steady_clock::duration> took;
    for (int run = 0; run < 3; ++run) logInAndPay(on, took);
    const auto slowest = took.empty() ? std::chrono::steady_clock::duration(2s) : *std::max_element(took.begin(), took.end());
    return std::max<std::chrono::steady_clock::duration>(2s, 20 * slowest);
}

std::string inSeconds(std::chrono::steady_clock::duration d) {
    return std::to_string(std::chrono::duration<double>(d).count()) + " s";
}

// A flood of local connections never closes a client that speaks, and a client that stalls its body holds no worker:
// behind 1,200 connections that say nothing, each opened again as soon as the server closes it (the cap closing them
// once they have been silent a while, on the embedded simulator's cap), and behind 300 clients whose request heads
// come at once and whose bodies stall (more than a server has workers), a client logs in and pays by card, each on a
// connection of its own within the flood's bound (floodBound); five runs each. Every stalled body is answered in the
// end, not closed unread.
TEST(BackendServers, AClientLogsInAndPaysWithinSecondsBehindAFloodOfSilentConnectionsOrStalledBodies) {
    constexpr int kFlood = 1200;
    constexpr int kStalled = 300;
    constexpr int kRuns = 5;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);  // each client holds two descriptors here: its own and the server's

    // The flood meets the embedded simulator's cap; the stalled bodies meet the servers with none, which keep every
    // client that has done its handshake waiting however long it is silent.
    auto capped = payingBackend(sim::kEmbeddedWaitingConnections);
    auto uncapped = payingBackend(0);
    sim::BackendSimulator* on = capped.get();
    const auto bound = floodBound(*on);
    const auto withinBound = [&] {
        std::vector<std::chrono::steady_clock::duration> took;
        logInAndPay(*on, took);
        for (const auto& t : took) EXPECT_LT(t, bound) << "the login or the charge waited " << inSeconds(t);
    };

    {
        SCOPED_TRACE("behind a flood of silent connections reopened as closed");
        std::vector<std::unique_ptr<HandClient>> flood;
        for (int i = 0; i < kFlood; ++i) flood.push_back(std::make_unique<HandClient>(on->apiPort()));
        std::atomic<bool> started = false, done = false;
        std::atomic<size_t> reopened = 0;
        // The flood runs beside the test on the real clock, touching only its own connections.
        const int port = on->apiPort();
        const fnd::Thread flooding = fnd::Thread::start("flood", [&flood, &started, &done, &reopened, port] {
            fnd::OutsideCall beside;
            started = true;
            while (!done) {
                for (auto& client : flood) {
                    if (!client->endedNow()) continue;
                    client = std::make_unique<HandClient>(port);
                    ++reopened;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
        if (fnd::World* world = fnd::World::current()) {
            ASSERT_TRUE(world->runUntil([&] { return started.load(); }, 30s));
        }
        // The cap closes the flood's connections once they have been silent a while; the flood opens them again.
        const auto churning = std::chrono::steady_clock::now() + sim::kSilentPastCap + 1s;
        while (reopened < size_t(kFlood) / 2 && std::chrono::steady_clock::now() < churning + 10s)
            std::this_thread::sleep_for(50ms);
        EXPECT_GE(reopened, size_t(kFlood) / 2) << "the flood was not churning";
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(run);
            withinBound();
        }
        done = true;
        flooding.join();
    }
    {
        SCOPED_TRACE("behind clients that stall their bodies");
        on = uncapped.get();
        const std::string head = "POST /unifiedAction.do HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
        std::vector<std::unique_ptr<HandClient>> stalled;
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(run);
            // Their heads come at once, each a moment after its handshake, and the payer comes right behind them.
            const size_t first = stalled.size();
            for (int i = 0; i < kStalled; ++i) {
                stalled.push_back(std::make_unique<HandClient>(on->apiPort()));
                ASSERT_TRUE(stalled.back()->handshake()) << "the handshake waited for a worker, client " << i;
            }
            for (size_t i = first; i < stalled.size(); ++i) ASSERT_TRUE(stalled[i]->sendTls(head)) << "client " << i;
            withinBound();
        }
        size_t answered = 0;
        for (size_t i = 0; i < stalled.size(); ++i) {
            const std::string status = stalled[i]->reply().first;
            if (status.starts_with("HTTP/1.1 4")) {
                ++answered;
            } else {
                ADD_FAILURE() << "stalled client " << i << " got \"" << status << "\"";
            }
        }
        EXPECT_EQ(answered, stalled.size()) << "a stalled body's request was closed unread";
    }
    capped->stop();
    uncapped->stop();
}

// Lowers this process's soft limit on descriptors for a test, and restores it after.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ok_ = ::getrlimit(RLIMIT_NOFILE, &was_) == 0;
        rlimit lowered = was_;
        lowered.rlim_cur = std::min(soft, was_.rlim_max);
        ok_ = ok_ && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() {
        if (ok_) ::setrlimit(RLIMIT_NOFILE, &was_);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit was_{};
    bool ok_ = false;
};

// The descriptors this process has open now.
size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Clients to a loopback port in a process of their own, whose descriptors are not this one's: `silent` connections
// opened at once and kept open, saying nothing; or, churning, one connection after another each closed as soon as it
// is open, at most `churns` and for at most a minute. Both end when this is dropped. The child makes only system calls.
class ClientsApart {
public:
    enum class Kind { Silent, Churning };

    ClientsApart(int port, Kind kind, int count) {
        int ready[2], end[2];
        if (::pipe(ready) != 0 || ::pipe(end) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(end[1]);
            run(port, kind, count, ready[1], end[0]);
        }
        ::close(ready[1]);
        ::close(end[0]);
        ready_ = ready[0];
        end_ = end[1];
    }
    ~ClientsApart() {
        if (end_ >= 0) ::close(end_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        if (ready_ >= 0) ::close(ready_);
    }
    ClientsApart(const ClientsApart&) = delete;
    ClientsApart& operator=(const ClientsApart&) = delete;

    // Whether the clients are there within the wait: every silent one connected, or the churn begun.
    bool ready(std::chrono::milliseconds within) {
        pollfd p{ready_, POLLIN, 0};
        char byte = 0;
        return child_ > 0 && ::poll(&p, 1, int(within.count())) == 1 && ::read(ready_, &byte, 1) == 1 && byte == 'y';
    }

private:
    [[noreturn]] static void run(int port, Kind kind, int count, int ready, int end) {
        // The flood's own spinning takes the processors only when nothing else wants them: on a loaded machine the
        // server then waits behind the other processes, as every test does, not behind its own flood's loop.
        (void)!::nice(19);
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto connected = [&address] {
            const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
            if (sock >= 0 && ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(sock);
                return -1;
            }
            return sock;
        };
        const auto ended = [end] {
            pollfd p{end, POLLIN, 0};
            return ::poll(&p, 1, 0) != 0;
        };
        timespec began{}, now{};
        ::clock_gettime(CLOCK_MONOTONIC, &began);
        char yes = 'y', no = 'n';
        if (kind == Kind::Silent) {
            int opened = 0;
            while (opened < count && connected() >= 0) ++opened;
            (void)!::write(ready, opened == count ? &yes : &no, 1);
            char byte = 0;
            while (::read(end, &byte, 1) > 0) {
            }
        } else {
            for (int i = 0; i < count && !ended(); ++i) {
                const int sock = connected();
                if (sock >= 0) ::close(sock);
                if (i == 1000) (void)!::write(ready, &yes, 1);
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                if (now.tv_sec - began.tv_sec > 60) break;
            }
            (void)!::write(ready, &no, 1);
        }
        ::_exit(0);
    }

    pid_t child_ = -1;
    int ready_ = -1;
    int end_ = -1;
};

// The servers keep a reserve of the process's descriptors that silent or churning clients never take (the embedded
// simulator's are the application's own): with the limit at 1,024, behind 1,100 silent connections, and behind a flood
// of connections each closed as soon as it is open, a client logs in and pays by card within the flood's bound, three
// runs each, and the process keeps an eighth of its descriptors free.
TEST(BackendServers, AtADescriptorLimitAClientLogsInAndPaysBehindSilentOrChurningConnections) {
    constexpr int kSilent = 1100;
    constexpr int kChurns = 400000;
    constexpr int kRuns = 3;
    constexpr size_t kLimit = 1024;
    DescriptorLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    auto backend = payingBackend(sim::kEmbeddedWaitingConnections);
    const auto bound = floodBound(*backend);
    struct Case {
        const char* what;
        ClientsApart::Kind kind;
        int count;
    };
    for (const Case& c : {Case{"behind silent connections", ClientsApart::Kind::Silent, kSilent},
                          Case{"behind a churn of connections", ClientsApart::Kind::Churning, kChurns}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::chrono::steady_clock::duration> took;
        {
            ClientsApart clients(backend->apiPort(), c.kind, c.count);
            ASSERT_TRUE(clients.ready(60s)) << "the clients did not come";
            for (int run = 0; run < kRuns; ++run) {
                SCOPED_TRACE(run);
                logInAndPay(*backend, took);
                EXPECT_LT(openDescriptors(), kLimit - kLimit / 8) << "the connections took the process's reserve";
            }
        }
        // The machine's pace is measured again once the clients are gone: a load that came during the flood slows
        // the exchanges after it as well, while a client queued behind the flood waited for the flood alone.
        const auto judged = took.empty() || *std::max_element(took.begin(), took.end()) < bound
                                ? bound
                                : std::max(bound, floodBound(*backend));
        for (const auto& t : took) EXPECT_LT(t, judged) << "the login or the charge waited " << inSeconds(t);
    }
    backend->stop();
}

}  // namespace
