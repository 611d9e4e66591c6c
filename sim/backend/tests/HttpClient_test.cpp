// The HTTP client's behaviour, run once over the fake transport and once over libcurl against the
// simulator on loopback: both must behave the same.
#include "platform/net/HttpClient.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpRequest.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

using namespace std::chrono_literals;

enum class Wire { Fake, Curl };

// Records what reached it and on which thread.
struct Recorder : net::HttpRequestDelegate {
    std::vector<std::string>* events;
    explicit Recorder(std::vector<std::string>* e) : events(e) {}
    void requestFinished(const std::shared_ptr<net::HttpRequest>& r) override {
        events->push_back(std::string(fnd::isMainThread() ? "main " : "other ") + "finished " +
                          std::to_string(r->tag()));
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>& r) override {
        events->push_back(std::string(fnd::isMainThread() ? "main " : "other ") + "failed " +
                          std::to_string(r->tag()));
    }
};

class HttpClientTest : public ::testing::TestWithParam<Wire> {
protected:
    void SetUp() override {
        client = net::HttpClient::shared();
        if (GetParam() == Wire::Fake) {
            fake = std::make_shared<net::FakeTransport>();
            client->setTransport(fake);
        } else {
            backend = std::make_unique<sim::BackendSimulator>(
                sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey));
            ASSERT_TRUE(backend->start());
            client->setCaPem(sim::TestPki::shared().caCertPem);
            // A hung loopback request lets virtual time go on after this much real time: long enough for a
            // few TLS handshakes at once on a loaded machine.
            world().setOutsideWaitLimit(1500ms);
        }
    }
    void TearDown() override {
        if (backend) backend->stop();
    }

    fnd::World& world() { return *fnd::World::current(); }

    // A news-service page answered as scripted.
    std::string url(const std::string& page) {
        return backend ? backend->newsUrl() + page : "http://news.test/newsManagePlatform/" + page;
    }
    void reply(const std::string& page, int status, std::string body) {
        if (fake) fake->replyTo(url(page), net::FakeTransport::Reply::status(status, std::move(body)));
        if (backend) backend->script(page, sim::ScriptedReply::raw(status, std::move(body)));
    }
    void hang(const std::string& page) {
        if (fake) fake->replyTo(url(page), net::FakeTransport::Reply::hang());
        if (backend) backend->script(page, sim::ScriptedReply::hang());
    }
    // A URL nobody answers: a port that was just closed, or a refusal from the fake.
    std::string refusedUrl() {
        if (fake) {
            fake->replyTo("http://closed.test/", net::FakeTransport::Reply::refused());
            return "http://closed.test/";
        }
        sim::BackendSimulator other(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey));
        EXPECT_TRUE(other.start());
        std::string u = other.echoUrl();
        other.stop();
        return u;
    }

    std::shared_ptr<net::HttpRequest> start(const std::string& u, int tag, std::optional<fnd::Duration> timeout = {}) {
        auto r = net::HttpRequest::request(u);
        r->setTag(tag);
        if (timeout) r->setTimeout(*timeout);
        r->setDelegate(recorder);
        r->setCompletionBlock([this](auto& req) {
            events.push_back(std::string(fnd::isMainThread() ? "main " : "other ") + "completion " +
                             std::to_string(req->tag()));
        });
        r->setFailedBlock([this](auto& req) {
            events.push_back(std::string(fnd::isMainThread() ? "main " : "other ") + "failure " +
                             std::to_string(req->tag()));
        });
        r->startAsynchronous();
        return r;
    }
    bool waitFor(size_t eventCount, fnd::Duration limit = 120s) {
        return world().runUntil([&] { return events.size() >= eventCount; }, limit);
    }

    std::shared_ptr<net::HttpClient> client;
    std::shared_ptr<net::FakeTransport> fake;
    std::unique_ptr<sim::BackendSimulator> backend;
    std::vector<std::string> events;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(&events);
};

TEST_P(HttpClientTest, ReplyReachesDelegateThenHandlerOnTheMainThread) {
    reply("QmShowHomePic2App", 200, "{\"message\":{\"resultCode\":\"0000\"}}");
    auto r = start(url("QmShowHomePic2App"), 100);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events, (std::vector<std::string>{"main finished 100", "main completion 100"}));
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseString(), "{\"message\":{\"resultCode\":\"0000\"}}");
    EXPECT_FALSE(r->error());
    EXPECT_EQ(client->requestsInFlight(), 0u);
}

TEST_P(HttpClientTest, AnyHttpStatusCountsAsFinished) {
    reply("QmShowHomePic2App", 500, "broken");
    auto r = start(url("QmShowHomePic2App"), 7);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events, (std::vector<std::string>{"main finished 7", "main completion 7"}));
    EXPECT_EQ(r->responseStatusCode(), 500);
    EXPECT_EQ(r->responseString(), "broken");
}

TEST_P(HttpClientTest, RefusedConnectionReachesDelegateThenFailureHandler) {
    auto r = start(refusedUrl(), 3);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events, (std::vector<std::string>{"main failed 3", "main failure 3"}));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, net::HttpErrorCode::ConnectionFailure);
}

// Time-outs run on the platform clock: a request's own, else the client's default.
TEST_P(HttpClientTest, TimeOutsFailTheRequestOnThePlatformClock) {
    struct Case {
        std::optional<fnd::Duration> own;
        fnd::Duration defaultTimeout;
        fnd::Duration expected;
    };
    const Case kCases[] = {{5s, 60s, 5s}, {std::nullopt, 3s, 3s}};
    int tag = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(tag);
        events.clear();
        hang("QmShowAgentInfo2App");
        client->setDefaultTimeout(c.defaultTimeout);
        auto began = world().elapsed();
        auto r = start(url("QmShowAgentInfo2App"), ++tag, c.own);
        ASSERT_TRUE(waitFor(2));
        auto took = world().elapsed() - began;
        EXPECT_EQ(events, (std::vector<std::string>{"main failed " + std::to_string(tag),
                                                    "main failure " + std::to_string(tag)}));
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, net::HttpErrorCode::TimedOut);
        EXPECT_GE(took, c.expected);
        EXPECT_LT(took, c.expected + 1s);
        if (backend) backend->releaseHungRequests();
    }
    EXPECT_EQ(client->defaultTimeout(), 3s);
}

TEST_P(HttpClientTest, SeveralRequestsInFlightKeepTheirTagsAndBodies) {
    for (int i = 1; i <= 4; ++i) reply("p" + std::to_string(i), 200, "body " + std::to_string(i));
    std::vector<std::shared_ptr<net::HttpRequest>> requests;
    for (int i = 1; i <= 4; ++i) requests.push_back(start(url("p" + std::to_string(i)), i));
    EXPECT_EQ(client->requestsInFlight(), 4u);
    ASSERT_TRUE(waitFor(8));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(requests[i - 1]->responseString(), "body " + std::to_string(i));
        // Each request's delegate call comes right before its own handler.
        auto at = std::find(events.begin(), events.end(), "main finished " + std::to_string(i));
        ASSERT_NE(at, events.end());
        EXPECT_EQ(*(at + 1), "main completion " + std::to_string(i));
    }
}

TEST_P(HttpClientTest, StartedFromAWorkerThreadReportsOnTheMainThread) {
    reply("QmShowHomePic2App", 200, "ok");
    std::atomic<bool> started = false;
    fnd::Thread::detach("builder", [&] {
        start(url("QmShowHomePic2App"), 9);
        started = true;
    });
    ASSERT_TRUE(world().runUntil([&] { return started && events.size() >= 2; }, 30s));
    EXPECT_EQ(events, (std::vector<std::string>{"main finished 9", "main completion 9"}));
}

TEST_P(HttpClientTest, ReplyForADelegateThatIsGoneIsDropped) {
    reply("QmShowHomePic2App", 200, "late");
    bool handlerRan = false;
    {
        auto gone = std::make_shared<Recorder>(&events);
        auto r = net::HttpRequest::request(url("QmShowHomePic2App"));
        r->setDelegate(gone);
        r->setCompletionBlock([&](auto&) { handlerRan = true; });
        r->startAsynchronous();
    }
    ASSERT_TRUE(world().runUntil([&] { return client->requestsInFlight() == 0; }, 30s));
    world().runUntilIdle();
    EXPECT_FALSE(handlerRan);
    EXPECT_TRUE(events.empty());
}

// A request that caps its reply stops reading past the cap and fails; under the cap it finishes.
TEST_P(HttpClientTest, AReplyPastTheRequestsCapFails) {
    const std::string body(4096, 'p');
    struct Case {
        size_t cap;
        bool finished;
    };
    int tag = 0;
    for (const Case& c : {Case{1000, false}, Case{4096, true}, Case{0, true}}) {
        SCOPED_TRACE(c.cap);
        events.clear();
        reply("picture", 200, body);
        auto r = net::HttpRequest::request(url("picture"));
        r->setTag(++tag);
        r->setMaxResponseBytes(c.cap);
        r->setDelegate(recorder);
        r->startAsynchronous();
        ASSERT_TRUE(waitFor(1));
        EXPECT_EQ(events, std::vector<std::string>{std::string(c.finished ? "main finished " : "main failed ") +
                                                   std::to_string(tag)});
        EXPECT_LE(r->responseData().size(), c.finished ? body.size() : c.cap);
    }
}

// In virtual time a reply takes none: once the world has run everything at this instant, the reply of a
// request made then is in, however late its server sends it on the real clock. A reply the server holds on
// purpose keeps nothing waiting, and once let go it is waited for again.
TEST_P(HttpClientTest, AReplyOnItsWayIsInBeforeTheWorldIsIdle) {
    NEEDS_VIRTUAL_TIME();
    // Far beyond any wait below: a wait that runs into it is the fault.
    world().setOutsideWaitLimit(60s);
    if (backend) {
        backend->setNewsHandler("slow", [](const sim::BackendRequest&, sim::BackendSimulator&) {
            std::this_thread::sleep_for(300ms);  // a server on a loaded machine
            sim::BackendSimulator::Answer a;
            a.body = "late";
            return a;
        });
    } else {
        reply("slow", 200, "late");
    }
    const fnd::Duration t0 = world().elapsed();
    auto r = start(url("slow"), 1);
    world().runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"main finished 1", "main completion 1"}));
    EXPECT_EQ(r->responseString(), "late");
    EXPECT_EQ(world().elapsed(), t0);

    if (!backend) return;  // the fake's hung reply never comes
    events.clear();
    hang("held");
    const auto began = std::chrono::steady_clock::now();
    start(url("held"), 2);
    world().runUntilIdle();
    world().advance(2s);
    EXPECT_TRUE(events.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "the held reply was waited for";
    backend->releaseHungRequests();
    world().runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"main finished 2", "main completion 2"}));
    EXPECT_EQ(world().elapsed(), t0 + 2s);
}

// With no descriptor left in the process, a request over the wire fails with a word of its own, told on the main
// thread as any failure is, and nothing of the client or its transport breaks; once descriptors are free again the
// next request is answered. At a new transport's first transfer and after one. (A request is answered first: the
// sanitizers' own checks of a type met for the first time need a descriptor.)
TEST_P(HttpClientTest, NoDescriptorLeftFailsARequestWithAWordAndTheNextIsAnswered) {
    if (!backend) GTEST_SKIP() << "the fake transport opens no descriptor";
    start(backend->echoUrl(), 0);
    ASSERT_TRUE(waitFor(2));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "at a new transport's first transfer" : "after a transfer");
        if (first) client->setTransport(std::make_shared<net::CurlTransport>());
        events.clear();
        rlimit was{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
        rlimit lowered = was;
        lowered.rlim_cur = std::min<rlim_t>(was.rlim_cur, 1024);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        auto failed = start(backend->echoUrl(), 1);
        const bool told = waitFor(2);
        for (const int fd : taken) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &was);
        ASSERT_TRUE(told);
        // A descriptor another thread let go meanwhile may have carried it through.
        if (events.front() != "main finished 1") {
            EXPECT_EQ(events, (std::vector<std::string>{"main failed 1", "main failure 1"}));
            ASSERT_TRUE(failed->error());
            EXPECT_NE(failed->error()->code, net::HttpErrorCode::None);
            EXPECT_FALSE(failed->error()->message.empty());
        }

        events.clear();
        auto answered = start(backend->echoUrl(), 2);
        ASSERT_TRUE(waitFor(2));
        EXPECT_EQ(events, (std::vector<std::string>{"main finished 2", "main completion 2"}));
        EXPECT_EQ(answered->responseString(), "Current IP Address: 127.0.0.1");
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpClientTest, ::testing::Values(Wire::Fake, Wire::Curl),
                         [](const auto& info) { return info.param == Wire::Fake ? "Fake" : "Curl"; });

// Redirects never leave https, and a posted body goes nowhere but where it was posted: a POST is not
// redirected at all, a GET over https follows https only. Two loopback servers of the test's own: one over
// TLS that redirects, one in plain HTTP that counts what reaches it.
TEST(HttpClientRedirects, NeverLeaveHttpsNorCarryAPostsBody) {
    const sim::TestPki& pki = sim::TestPki::shared();
    const std::string certFile = fnd::Sandbox::tmp() + "/redirect-server.pem";
    const std::string keyFile = fnd::Sandbox::tmp() + "/redirect-server.key";
    ASSERT_TRUE(fnd::Sandbox::writeFile(certFile, fnd::view(pki.serverCertPem)));
    ASSERT_TRUE(fnd::Sandbox::writeFile(keyFile, fnd::view(pki.serverKeyPem)));
    httplib::SSLServer secure(certFile.c_str(), keyFile.c_str());
    httplib::Server plain;
    ASSERT_TRUE(secure.is_valid());
    std::atomic<int> plainHits = 0, landed = 0;
    plain.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("plain", "text/plain");
    });
    plain.Post("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("plain", "text/plain");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    const int securePort = secure.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plainPort, 0);
    ASSERT_GT(securePort, 0);
    const std::string plainTarget = "http://127.0.0.1:" + std::to_string(plainPort) + "/x";
    const std::string secureBase = "https://127.0.0.1:" + std::to_string(securePort);
    auto redirect = [](int status, std::string to) {
        return [status, to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to, status); };
    };
    secure.Get("/to-http", redirect(302, plainTarget));
    secure.Post("/post-to-http", redirect(307, plainTarget));
    secure.Post("/post-to-https", redirect(308, secureBase + "/landing"));
    secure.Get("/to-https", redirect(302, secureBase + "/landing"));
    auto land = [&](const httplib::Request&, httplib::Response& res) {
        ++landed;
        res.set_content("landed", "text/plain");
    };
    secure.Get("/landing", land);
    secure.Post("/landing", land);
    httplib::ThreadPool listeners(2);
    listeners.enqueue([&] { secure.listen_after_bind(); });
    listeners.enqueue([&] { plain.listen_after_bind(); });
    while (!secure.is_running() || !plain.is_running()) std::this_thread::yield();
    struct StopBoth {
        httplib::Server& a;
        httplib::Server& b;
        httplib::ThreadPool& listeners;
        ~StopBoth() {
            a.stop();
            b.stop();
            listeners.shutdown();
        }
    } stopBoth{secure, plain, listeners};

    auto client = net::HttpClient::shared();
    client->setCaPem(pki.caCertPem);
    struct Case {
        const char* path;
        bool post;
        int status;  // 0: the request fails
        int landed;
    };
    const Case kCases[] = {
        {"/to-http", false, 0, 0},
        {"/post-to-http", true, 307, 0},
        {"/post-to-https", true, 308, 0},
        {"/to-https", false, 200, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        auto r = c.post ? net::HttpRequest::formRequest(secureBase + c.path) : net::HttpRequest::request(secureBase + c.path);
        if (c.post) {
            r->setRequestMethod("POST");
            r->addPostValue("requestXml", "<VoPay/>");
        }
        bool ended = false;
        r->setCompletionBlock([&](auto&) { ended = true; });
        r->setFailedBlock([&](auto&) { ended = true; });
        landed = 0;
        r->startAsynchronous();
        ASSERT_TRUE(fnd::World::current()->runUntil([&] { return ended; }, 60s));
        EXPECT_EQ(r->error().has_value(), c.status == 0);
        EXPECT_EQ(r->responseStatusCode(), c.status);
        EXPECT_EQ(landed, c.landed);
    }
    EXPECT_EQ(plainHits, 0) << "nothing reached the plain server";
}

}  // namespace
