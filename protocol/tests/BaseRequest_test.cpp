/*
 * Checks how BaseRequest builds a query URL and which callback receives the outcome, with a fake
 * transport in place of the network. Each test installs its own transport in the shared client,
 * sends its requests, runs the world until idle and only then looks at the replies and the
 * recorded requests.
 */
#include "protocol/BaseRequest.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"

namespace {

using net::FakeTransport;

TEST(BaseRequest, QueryUrlsJsonRepliesAndFailures) {
    auto fake = std::make_shared<FakeTransport>();
    net::HttpClient::shared()->setTransport(fake);
    const std::string base = "http://news.test:7005/newsManagePlatform/QmShowAgentInfo2App";
    fake->replyTo(base + "?appuser=a%20b&verState=0.0.0",
                  FakeTransport::Reply::ok(R"({"message":{"resultCode":"0000"},"newsAgentInfo":{"k":"v"}})"));
    // Without arguments the URL still ends in a question mark, so the reply is registered under
    // that address.
    fake->replyTo(base + "?", FakeTransport::Reply::status(500, "<html>oops</html>"));
    fake->replyTo(base + "?x=1", FakeTransport::Reply::refused());

    std::vector<fnd::Value> replies;
    int failures = 0;
    auto completion = [&](const fnd::Value& v) { replies.push_back(v); };
    auto failed = [&](const net::HttpError&) { ++failures; };
    BaseRequest::requestUrl(base, {{"appuser", "a b"}, {"verState", "0.0.0"}}, nullptr, failed, completion);
    BaseRequest::requestUrl(base, {}, nullptr, failed, completion);
    BaseRequest::requestUrl(base, {{"x", "1"}}, nullptr, failed, completion);
    // The callbacks capture local variables by reference, so the requests have to finish before
    // the test returns.
    fnd::World::current()->runUntilIdle();

    // The status 500 reply goes to completion as nil; only the refused connection reaches failed.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["message"]["resultCode"], fnd::Value("0000"));
    EXPECT_TRUE(replies[1].isNil());  // an error page that is no JSON
    EXPECT_EQ(failures, 1);
    const auto log = fake->requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[1].url, base + "?");
}

}  // namespace

namespace {

TEST(BaseRequest, EachKeyAndValueIsEscapedOnItsOwn) {
    struct Case {
        fnd::Dictionary arguments;
        std::string query;
    };
    // An ampersand and an equals sign inside a value become %26 and %3D, so they cannot start
    // another argument. The number 15 is sent as text and null as an empty value.
    const Case kCases[] = {
        {{{"appuser", "demo"}, {"verState", "1.0.0"}}, "appuser=demo&verState=1.0.0"},
        {{{"verState", "1&appuser=x"}}, "verState=1%26appuser%3Dx"},
        {{{"v", "a+b#c d"}}, "v=a%2Bb%23c%20d"},
        {{{"k&=", "代理"}}, "k%26%3D=%E4%BB%A3%E7%90%86"},
        {{{"n", 15}, {"m", fnd::Value::null()}}, "n=15&m="},
    };
    auto fake = std::make_shared<net::FakeTransport>();
    net::HttpClient::shared()->setTransport(fake);
    for (const auto& c : kCases) BaseRequest::requestUrl("http://news.test:7005/p/Q", c.arguments, nullptr, {}, {});
    fnd::World::current()->runUntilIdle();
    const auto log = fake->requests();
    ASSERT_EQ(log.size(), std::size(kCases));
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].url, "http://news.test:7005/p/Q?" + kCases[i].query);
}

}  // namespace
