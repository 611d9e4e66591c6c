// The HTTP client's behaviour, run once over the fake transport and once over libcurl against the
// simulator on loopback: both must behave the same.
#include "platform/net/HttpClient.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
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
            // A hung loopback request lets virtual time go on after this much real time.
            world().setOutsideWaitLimit(200ms);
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

INSTANTIATE_TEST_SUITE_P(Transports, HttpClientTest, ::testing::Values(Wire::Fake, Wire::Curl),
                         [](const auto& info) { return info.param == Wire::Fake ? "Fake" : "Curl"; });

}  // namespace
