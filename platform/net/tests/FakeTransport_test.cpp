/*
 * Exercises form encoding, the scripted transport, blocking fetches and the URL cache without a
 * network. Tests built on the fixture script replies by request name or URL, start requests
 * through the shared client, and then move the world's virtual clock until the outcome is due. The
 * order matters: a reply is scripted before the request that takes it, and results are read only
 * after the clock has run. The plain tests need neither a world nor a transport.
 */
#include "platform/net/FakeTransport.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlCache.h"

namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so scripted replies, the request log and the
// cancel count start empty every time.
class FakeTransportTest : public ::testing::Test {
protected:
    // Installed before the test body runs, so its first request already goes to the fake.
    void SetUp() override { net::HttpClient::shared()->setTransport(fake); }
    fnd::World& world() { return *fnd::World::current(); }

    std::shared_ptr<net::FakeTransport> fake = std::make_shared<net::FakeTransport>();
};

TEST(FormEncoding, FieldsAreEscapedAsUtf8WithSpacesAsPlus) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // The first row holds characters that pass through unchanged. The Chinese row has two
    // characters of three UTF-8 bytes each, hence six escapes.
    const Case kCases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a+b"},
        {"<VoPay a=\"1\">&+%</VoPay>", "%3CVoPay+a%3D%221%22%3E%26%2B%25%3C%2FVoPay%3E"},
        {"上海", "%E4%B8%8A%E6%B5%B7"},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(net::formEncode(c.text), c.encoded) << c.text;

    auto r = net::HttpRequest::formRequest("https://127.0.0.1/unifiedAction.do");
    r->addPostValue("requestXml", "<a>x y</a>");
    // Names are escaped as well as values: a bare & or = in a name would read as a field boundary,
    // so k&= becomes k%26%3D.
    r->addPostValue("k&=", "v");
    EXPECT_EQ(r->requestMethod(), "POST");
    EXPECT_EQ(r->encodedPostBody(), "requestXml=%3Ca%3Ex+y%3C%2Fa%3E&k%26%3D=v");
}

// The log names each posted envelope and keeps its fields decoded.
TEST_F(FakeTransportTest, LogsRequestsWithNamesAndFields) {
    fake->replyTo("UserLogin", net::FakeTransport::Reply::ok("<VoPay application=\"UserLogin.Rsp\"/>"));
    auto r = net::HttpRequest::formRequest("https://api.test/unifiedAction.do");
    // Both the root attribute and an inner element end in .Req. The log is expected to take
    // UserLogin from the attribute and to drop the suffix, not to pick up x from the element.
    r->addPostValue("requestXml", "<VoPay application=\"UserLogin.Req\" version=\"1\"><application>x.Req</application></VoPay>");
    bool done = false;
    r->setCompletionBlock([&](auto&) { done = true; });
    r->startAsynchronous();
    // A GET without an envelope: it is logged with an empty request name, and as nothing is
    // scripted for it, it gets the 404 checked below.
    auto get = net::HttpRequest::request("http://news.test/page?a=1");
    get->startAsynchronous();
    ASSERT_TRUE(world().runUntil([&] { return done && get->isFinished(); }, 1s));

    auto log = fake->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].requestName, "UserLogin");
    // Seven characters reach just past the tag name; the plain < and space show that the value is
    // not in its escaped form.
    EXPECT_EQ(log[0].field("requestXml").substr(0, 7), "<VoPay ");
    EXPECT_EQ(r->responseString(), "<VoPay application=\"UserLogin.Rsp\"/>");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].requestName, "");
    EXPECT_EQ(get->responseStatusCode(), 404);  // unscripted
}

// Queued replies are used once each; the last one stays. A delay runs in virtual time.
TEST_F(FakeTransportTest, ScriptedRepliesInOrderWithDelays) {
    fake->replyTo("http://x.test/", net::FakeTransport::Reply::ok("first").after(2s));
    fake->replyTo("http://x.test/", net::FakeTransport::Reply::status(503, "second"));
    std::vector<std::string> bodies;
    // Three requests meet two queued replies: the first takes the delayed one, the second takes
    // the 503, and the third gets the 503 again because the last reply stays.
    for (int i = 0; i < 3; ++i) {
        auto r = net::HttpRequest::request("http://x.test/");
        // The 503 is recorded here too: a reply with an error status still counts as completed,
        // not as failed.
        r->setCompletionBlock([&](auto& req) { bodies.push_back(req->responseString()); });
        r->startAsynchronous();
    }
    // One second is short of the 2 s delay, so just the two 503 replies have arrived, ahead of the
    // request that was started first.
    world().advance(1s);
    EXPECT_EQ(bodies, (std::vector<std::string>{"second", "second"}));
    // Brings the total to 2 s plus the allowance for deadline latency, enough for the delayed
    // reply to land.
    world().advance(1s + fnd::kDeadlineLatency);
    EXPECT_EQ(bodies, (std::vector<std::string>{"second", "second", "first"}));
}

// The handlers may hold the sender: they are let go once the request is over, though the request lives on.
TEST_F(FakeTransportTest, HandlersAreReleasedAfterCompletion) {
    struct Case {
        net::FakeTransport::Reply reply;
    };
    // One case ends in the completion block and the other in the failed block; in both, the
    // handler that was not called must be released too.
    const Case kCases[] = {{net::FakeTransport::Reply::ok("x")}, {net::FakeTransport::Reply::refused()}};
    for (const auto& c : kCases) {
        fake->replyTo("http://y.test/", c.reply);
        auto held = std::make_shared<int>(1);
        std::weak_ptr<int> watch = held;
        auto r = net::HttpRequest::request("http://y.test/");
        r->setCompletionBlock([held](auto&) {});
        r->setFailedBlock([held](auto&) {});
        // From here the two handlers are the sole owners of the int, so watch expires exactly when
        // both have been destroyed. The request itself is still held by r at that point.
        held.reset();
        r->startAsynchronous();
        EXPECT_FALSE(watch.expired());
        ASSERT_TRUE(world().runUntil([&] { return r->isFinished(); }, 1s));
        EXPECT_TRUE(watch.expired());
    }
}

// A time-out abandons the transfer at the transport, and a reply after it is ignored.
TEST_F(FakeTransportTest, TimedOutTransferIsCancelled) {
    fake->replyTo("http://slow.test/", net::FakeTransport::Reply::ok("late").after(10s));
    auto r = net::HttpRequest::request("http://slow.test/");
    r->setTimeout(2s);
    int calls = 0;
    r->setCompletionBlock([&](auto&) { ++calls; });
    r->setFailedBlock([&](auto&) { ++calls; });
    r->startAsynchronous();
    // Goes past both the 2 s time-out and the 10 s reply, so one call in total shows that the late
    // reply reached neither handler.
    world().advance(20s);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, net::HttpErrorCode::TimedOut);
    EXPECT_EQ(fake->cancelledCount(), 1u);
}

TEST_F(FakeTransportTest, BlockingFetchOnAWorkerThread) {
    fake->replyTo("http://echo.test/", net::FakeTransport::Reply::ok("Current IP Address: 10.1.2.3").after(1s));
    fake->replyTo("http://never.test/", net::FakeTransport::Reply::hang());
    std::optional<net::FetchResult> page, never;
    std::atomic<bool> finished = false;  // hands the results over to the main thread
    // fetch() blocks its caller, so it runs on a worker while the main thread drives the virtual
    // clock.
    fnd::Thread::detach("fetch", [&] {
        page = net::HttpClient::shared()->fetch("http://echo.test/");
        never = net::HttpClient::shared()->fetch("http://never.test/", 5s);
        // Set after both results are written; the main thread reads them only once it has seen
        // true.
        finished = true;
    });
    ASSERT_TRUE(world().runUntil([&] { return finished.load(); }, 30s));
    ASSERT_TRUE(page->ok());
    EXPECT_EQ(page->text(), "Current IP Address: 10.1.2.3");
    EXPECT_EQ(never->error.code, net::HttpErrorCode::TimedOut);
    // The two fetches run one after the other: 1 s for the delayed page plus the 5 s time-out.
    EXPECT_GE(world().elapsed(), 6s);
}

TEST_F(FakeTransportTest, UrlCacheKeepsSuccessfulGetRepliesUntilEmptied) {
    fake->replyTo("http://a.test/", net::FakeTransport::Reply::ok("page a"));
    fake->replyTo("http://b.test/", net::FakeTransport::Reply::status(404, "missing"));
    fake->replyTo("http://c.test/", net::FakeTransport::Reply::ok("posted"));
    std::vector<std::shared_ptr<net::HttpRequest>> rs = {net::HttpRequest::request("http://a.test/"),
                                                         net::HttpRequest::request("http://b.test/"),
                                                         net::HttpRequest::formRequest("http://c.test/")};
    for (auto& r : rs) r->startAsynchronous();
    ASSERT_TRUE(world().runUntil([&] { return net::HttpClient::shared()->requestsInFlight() == 0; }, 1s));
    auto cache = net::UrlCache::shared();
    // Of the three replies one is kept: b is a GET but answered 404, and c answered 200 but was a
    // POST.
    EXPECT_EQ(cache->count(), 1u);
    ASSERT_TRUE(cache->cachedResponse("http://a.test/"));
    EXPECT_EQ(cache->cachedResponse("http://a.test/")->body, fnd::Bytes({'p', 'a', 'g', 'e', ' ', 'a'}));
    cache->removeAllCachedResponses();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->currentMemoryUsage(), 0u);
}

TEST(UrlCache, EvictsTheOldestBeyondItsBudget) {
    // A separate cache with a budget of 10 bytes, so the sizes below can be added up by hand.
    net::UrlCache cache(10);
    cache.storeResponse("1", {200, fnd::Bytes(4)});
    cache.storeResponse("2", {200, fnd::Bytes(4)});
    cache.storeResponse("1", {200, fnd::Bytes(3)});  // replaced: now the newest
    cache.storeResponse("3", {200, fnd::Bytes(4)});  // 4 + 3 + 4 > 10: "2" goes
    EXPECT_FALSE(cache.cachedResponse("2"));
    EXPECT_TRUE(cache.cachedResponse("1"));
    // What is left is 3 bytes for "1" and 4 for "3".
    EXPECT_EQ(cache.currentMemoryUsage(), 7u);
    cache.storeResponse("big", {200, fnd::Bytes(11)});
    EXPECT_FALSE(cache.cachedResponse("big"));
    // The 11-byte reply is turned away before any eviction, so the two entries already there
    // survive it.
    EXPECT_EQ(cache.count(), 2u);
}

}  // namespace
