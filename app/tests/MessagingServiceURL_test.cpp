/*
 * Checks a link share from the moment it is sent until the messaging app hands control back. The
 * share is read back from the messaging simulator, then four URLs go through the application's URL
 * entry, where the delegate decides whether to take them, and the result alert is read through the
 * UI driver.
 */
#include <gtest/gtest.h>

#include "app/VarnelAppDelegate.h"
#include "common/EngineWeiXin.h"
#include "common/SNSEngineBase.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace {

// A link share to the timeline, then the messaging app returning to the application through its URL entry.
TEST(MessagingServiceURL, AShareAndTheReturnThroughTheApplicationsURLEntry) {
    auto app = fnd::make<VarnelAppDelegate>();
    ui::Application::shared()->setDelegate(app);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(fnd::make<ui::ViewController>());
    window->makeKeyAndVisible();
    app->setWindow(window);
    ui::Driver driver;

    SNSEngineBase::registerApp(true);
    EXPECT_EQ(dev::MessagingService::registeredAppId(), "wxdemo0000");
    media::Bitmap icon(600, 600);
    uint32_t state = 99;
    // Noise from a fixed seed: the arithmetic wraps at 32 bits and the top byte is kept, so runs
    // are repeatable and the icon compresses badly. That makes the 32000-byte thumbnail limit
    // below a real constraint.
    for (auto& b : icon.bytes()) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    for (size_t i = 3; i < icon.bytes().size(); i += 4) icon.bytes()[i] = 255;
    const std::string url = "https://download.example.com/app";
    EngineWeiXin::sendLinkTitle("收款宝", "刷卡收款，随时随地", ui::Image::withBitmap(icon), url,
                                dev::kMessagingSceneTimeline);
    const auto sent = dev::MessagingServiceSimulator::sentRequests();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].message);
    EXPECT_EQ(sent[0].scene, 1);
    EXPECT_EQ(sent[0].message->title, "收款宝");
    EXPECT_EQ(sent[0].message->description, "刷卡收款，随时随地");
    EXPECT_EQ(sent[0].message->mediaObject, dev::MediaObject(dev::WebpageObject{url}));
    EXPECT_LE(sent[0].message->thumbData.size(), 32000u);
    EXPECT_TRUE(ui::Image::withData(sent[0].message->thumbData));

    struct Case {
        std::string url;
        bool answer;
    };
    const Case kCases[] = {
        {"http://example.com/weixin", false},
        {"weixin://sendresp?appid=another&errcode=0", false},
        {"", false},
        {dev::MessagingServiceSimulator::sendResponseURL(0), true},
    };
    // The three refused URLs go first, so the count of one alert below also proves that they
    // raised none. The accepted one carries code 0, which the alert shows as "errcode:0".
    for (const Case& c : kCases) EXPECT_EQ(ui::Application::shared()->receiveURL(c.url, "messaging"), c.answer) << c.url;
    driver.settle();
    const auto alerts = driver.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "发送媒体消息结果");
    EXPECT_EQ(alerts[0]->message(), "errcode:0");
    EXPECT_TRUE(driver.pressAlertButton("OK"));
}

}  // namespace
