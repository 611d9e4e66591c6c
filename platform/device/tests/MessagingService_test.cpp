/*
 * Covers both directions of the messaging service: requests sent out, and return URLs turned into
 * delegate callbacks. Sending depends on a registered id and on API support, which the simulator
 * can switch off. For the way back, the simulator builds URLs for the registered id, and
 * handleOpenURL must either decode one into a single callback or return false and call nothing.
 */
#include "platform/device/MessagingService.h"

#include <gtest/gtest.h>

namespace {

// Turns each callback into a short text such as "send -2", so a case can compare kind, error code,
// number and order of calls in one step.
struct MessagingRecorder : dev::MessagingServiceDelegate {
    std::vector<std::string> calls;
    dev::MediaMessage shown;
    void onReq(const dev::MessagingRequest& request) override {
        if (std::holds_alternative<dev::GetMessageRequest>(request)) calls.push_back("get");
        if (std::holds_alternative<dev::LaunchRequest>(request)) calls.push_back("launch");
        if (auto* show = std::get_if<dev::ShowMessageRequest>(&request)) {
            calls.push_back("show");
            shown = show->message;
        }
    }
    void onResp(const dev::MessagingResponse& response) override {
        if (auto* send = std::get_if<dev::SendMessageResponse>(&response))
            calls.push_back("send " + std::to_string(send->errCode));
        if (auto* other = std::get_if<dev::OtherResponse>(&response))
            calls.push_back("other " + std::to_string(other->errCode));
    }
};

TEST(MessagingService, SendsNeedARegisteredIdAndASupportingApp) {
    dev::SendMessageRequest request{true, "hello", std::nullopt, dev::kMessagingSceneTimeline};
    // Nothing is registered yet, so the request is refused; the test relies on starting without an
    // id.
    EXPECT_FALSE(dev::MessagingService::sendReq(request));
    EXPECT_FALSE(dev::MessagingService::registerApp(""));
    ASSERT_TRUE(dev::MessagingService::registerApp("wx-test"));
    EXPECT_TRUE(dev::MessagingService::isApiSupported());
    EXPECT_TRUE(dev::MessagingService::sendReq(request));
    dev::MessagingServiceSimulator::setApiSupported(false);
    EXPECT_FALSE(dev::MessagingService::isApiSupported());
    EXPECT_FALSE(dev::MessagingService::sendReq(request));
    // Of the three attempts only the middle one, made while registered and supported, was
    // recorded.
    EXPECT_EQ(dev::MessagingServiceSimulator::sentRequests(), std::vector<dev::SendMessageRequest>{request});
}

TEST(MessagingService, ReturnURLsBecomeRequestsAndResponsesForTheRegisteredApplication) {
    ASSERT_TRUE(dev::MessagingService::registerApp("wx-test"));
    // The space, &, = and ? have a meaning in URLs and the titles are not ASCII, so the message
    // comes back equal only if each field is escaped and unescaped correctly.
    const dev::MediaMessage message{"标题 & more", "内容=1", {1, 2, 3}, dev::AppExtendObject{"extra?"}};
    struct Case {
        std::string url;
        bool handled;
        std::vector<std::string> calls;
    };
    // The refused URLs cover another id, no id, an unknown action, an escape that is not hex, a
    // thumb that does not decode, another scheme and an empty string. A malformed field refuses
    // the whole URL; no partly filled response is delivered.
    const Case kCases[] = {
        {dev::MessagingServiceSimulator::sendResponseURL(0), true, {"send 0"}},
        {dev::MessagingServiceSimulator::sendResponseURL(-2), true, {"send -2"}},
        {dev::MessagingServiceSimulator::otherResponseURL(5), true, {"other 5"}},
        {dev::MessagingServiceSimulator::getMessageURL(), true, {"get"}},
        {dev::MessagingServiceSimulator::launchURL(), true, {"launch"}},
        {dev::MessagingServiceSimulator::showMessageURL(message), true, {"show"}},
        {"weixin://sendresp?appid=another&errcode=0", false, {}},
        {"weixin://sendresp?errcode=0", false, {}},
        {"weixin://unknown?appid=wx-test", false, {}},
        {"weixin://sendresp?appid=wx-test&errcode=%zz", false, {}},
        {"weixin://showmessage?appid=wx-test&thumb=@@@", false, {}},
        {"sdkpay://sendresp?appid=wx-test", false, {}},
        {"", false, {}},
    };
    for (const Case& c : kCases) {
        // Fresh for each URL, so calls from an earlier case cannot hide a missing one.
        MessagingRecorder recorder;
        EXPECT_EQ(dev::MessagingService::handleOpenURL(c.url, recorder), c.handled) << c.url;
        EXPECT_EQ(recorder.calls, c.calls) << c.url;
        if (c.calls == std::vector<std::string>{"show"}) {
            EXPECT_EQ(recorder.shown, message);
        }
    }
}

}  // namespace
