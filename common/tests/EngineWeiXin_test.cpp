/*
 * Checks sharing to the messaging app from picture fitting to the alerts shown for incoming URLs.
 * Pictures are first fitted to byte limits on their own; the later tests register the app, send
 * through EngineWeiXin and read the resulting request back from the simulator. The reverse
 * direction feeds simulator URLs to handleOpenURL and reads the alert each one raises. Visible
 * alerts are shared by the whole application, so one has to be dismissed before the next is
 * expected.
 */
#include "common/EngineWeiXin.h"

#include <gtest/gtest.h>

#include "common/SNSEngineBase.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"

namespace {

// Noise compresses badly: its PNG and JPEG stay above the limits that need fitting.
ui::ImagePtr noiseImage(int width, int height) {
    // The generator is seeded from the size, 640 * 31 + 480 = 20320 for 640 × 480, so a given size
    // yields the same picture, and the same encoded length, on each run.
    media::Bitmap b(width, height);
    uint32_t state = uint32_t(width * 31 + height);
    // Takes the top byte of the state, because the low bits of such a multiply-and-add generator
    // repeat after short periods and would compress well.
    for (auto& byte : b.bytes()) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    // Every fourth byte is the alpha. Setting it to 255 makes the picture opaque, so the noise is
    // confined to the colours.
    for (size_t i = 3; i < b.bytes().size(); i += 4) b.bytes()[i] = 255;
    return ui::Image::withBitmap(std::move(b));
}

// One flat colour, so the encoded picture is far below the thumbnail limit and can pass through
// without being redrawn.
ui::ImagePtr small() {
    media::Bitmap b(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) b.setPixel(x, y, {230, 66, 57, 255});
    return ui::Image::withBitmap(std::move(b));
}

// Joins title, message and first button with bars, and dismisses the alert without animation so
// that the next call starts from none. With no alert or several it returns their number in angle
// brackets and dismisses nothing, which fails the comparison with a readable text.
std::string onlyAlert() {
    auto alerts = ui::Application::shared()->visibleAlerts();
    if (alerts.size() != 1) return "<" + std::to_string(alerts.size()) + " alerts>";
    auto a = alerts[0];
    std::string text = a->title() + "|" + a->message() + "|" + a->buttonTitleAtIndex(0);
    a->dismissWithClickedButtonIndex(0, false);
    return text;
}

TEST(EngineBase, DataWithinTheLimitIsKeptAndLargerPicturesAreFitted) {
    struct Case {
        const char* what;
        fnd::Bytes data;
        double limit;
        bool unchanged, empty;
    };
    // The limit is inclusive: 32000 bytes pass untouched, whatever they contain. From 32001 on the
    // data has to be decoded to be fitted, and bytes that are no picture then give an empty
    // result.
    const Case kCases[] = {
        {"31999 bytes", fnd::Bytes(31999, 7), 32000, true, false},
        {"32000 bytes", fnd::Bytes(32000, 7), 32000, true, false},
        {"32001 bytes of no picture", fnd::Bytes(32001, 7), 32000, false, true},
    };
    for (const Case& c : kCases) {
        const fnd::Bytes fitted = EngineBase::fitImage(c.data, c.limit);
        EXPECT_EQ(fitted == c.data, c.unchanged) << c.what;
        EXPECT_EQ(fitted.empty(), c.empty) << c.what;
    }
    // Both are drawn into 320 × 240, the portrait one losing its aspect.
    const ui::Size kSizes[] = {{640, 480}, {300, 400}};
    for (ui::Size size : kSizes) {
        const fnd::Bytes png = media::encodePng(*noiseImage(int(size.width), int(size.height))->bitmap());
        // Data within the limit would come back unchanged, and the checks below would then say
        // nothing about fitting.
        ASSERT_GT(png.size(), 32001u);
        const fnd::Bytes fitted = EngineBase::fitImage(png, 32000);
        EXPECT_LE(fitted.size(), 32000u) << size.width;
        EXPECT_EQ(media::sniffFormat(fitted), media::ImageFormat::Jpeg);
        auto picture = ui::Image::withData(fitted);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), (ui::Size{320, 240})) << size.width;
    }
    // A picture that stays above the limit at 320 × 240 and quality 0.1 still ends.
    const fnd::Bytes stubborn = EngineBase::fitImage(media::encodePng(*noiseImage(320, 240)->bitmap()), 100);
    // No quality step gets noise of this size down to 100 bytes. The result is the last JPEG
    // reached, still above the limit, rather than empty data, so callers cannot take the limit as
    // guaranteed.
    EXPECT_GT(stubborn.size(), 100u);
    EXPECT_EQ(media::sniffFormat(stubborn), media::ImageFormat::Jpeg);

    EXPECT_FALSE(EngineBase::thumbnailWithImage(nullptr, {320, 240}));
    // The thumbnail is drawn at the requested size even when the picture is smaller, here from 40
    // × 30 up to 320 × 240.
    EXPECT_EQ(EngineBase::thumbnailWithImage(small(), {320, 240})->size(), (ui::Size{320, 240}));
}

class Sharing : public ::testing::Test {
protected:
    // Registration comes before each test because the app id decides which incoming URLs the
    // service accepts.
    void SetUp() override { SNSEngineBase::registerApp(true); }
    // Gives an empty request when nothing was sent, so a comparison fails instead of reading the
    // back of an empty list.
    static dev::SendMessageRequest lastSent() {
        auto sent = dev::MessagingServiceSimulator::sentRequests();
        return sent.empty() ? dev::SendMessageRequest{} : sent.back();
    }
};

TEST_F(Sharing, TheEditionsIdIsRegistered) {
    EXPECT_EQ(dev::MessagingService::registeredAppId(), "wxdemo0000");
}

TEST_F(Sharing, TextsCarryNoMediaAndMediaCarryNoText) {
    EngineWeiXin::sendText("下载收款宝", dev::kMessagingSceneSession);
    EXPECT_EQ(lastSent(), (dev::SendMessageRequest{true, "下载收款宝", std::nullopt, dev::kMessagingSceneSession}));

    struct Case {
        const char* what;
        std::function<void()> send;
        dev::MediaObject object;
    };
    const std::string url = "https://download.example.com/app";
    const Case kCases[] = {
        {"link", [&] { EngineWeiXin::sendLinkTitle("收款宝", "随时随地收款", small(), url, 1); },
         dev::WebpageObject{url}},
        {"music", [&] { EngineWeiXin::sendMusicTitle("收款宝", "随时随地收款", small(), "m://a", "m://a.mp3", 1); },
         dev::MusicObject{"m://a", "m://a.mp3"}},
        {"video", [&] { EngineWeiXin::sendVideoTitle("收款宝", "随时随地收款", small(), "v://b", 1); },
         dev::VideoObject{"v://b"}},
    };
    // Each call appends one request, so the last one belongs to the case just sent. The fields
    // common to the three kinds are compared here, and the media object, which differs, comes from
    // the table.
    for (const Case& c : kCases) {
        c.send();
        const dev::SendMessageRequest sent = lastSent();
        EXPECT_FALSE(sent.bText) << c.what;
        EXPECT_TRUE(sent.text.empty()) << c.what;
        EXPECT_EQ(sent.scene, 1) << c.what;
        ASSERT_TRUE(sent.message) << c.what;
        EXPECT_EQ(sent.message->title, "收款宝");
        EXPECT_EQ(sent.message->description, "随时随地收款");
        EXPECT_EQ(sent.message->mediaObject, c.object) << c.what;
        auto thumb = ui::Image::withData(sent.message->thumbData);
        ASSERT_TRUE(thumb) << c.what;
        EXPECT_EQ(thumb->size(), (ui::Size{40, 30})) << "a small picture is its own thumbnail";
    }
    // One text and three media messages make 4, so no call sent twice.
    EXPECT_EQ(dev::MessagingServiceSimulator::sentRequests().size(), 4u);
}

TEST_F(Sharing, ThumbnailsAndImageDataStayWithinTheirLimitsAndImageDataIsPng) {
    EngineWeiXin::sendImage(noiseImage(640, 480), dev::kMessagingSceneTimeline);
    const dev::SendMessageRequest sent = lastSent();
    ASSERT_TRUE(sent.message);
    // The thumbnail and the image data are fitted separately: the same 640 × 480 picture is cut to
    // 320 × 240 for the 32000 byte thumbnail but keeps its size as image data.
    EXPECT_LE(sent.message->thumbData.size(), 32000u);
    EXPECT_EQ(ui::Image::withData(sent.message->thumbData)->size(), (ui::Size{320, 240}));
    const auto* image = std::get_if<dev::ImageObject>(&sent.message->mediaObject);
    ASSERT_TRUE(image);
    EXPECT_EQ(media::sniffFormat(image->imageData), media::ImageFormat::Png);
    EXPECT_EQ(ui::Image::withData(image->imageData)->size(), (ui::Size{640, 480})) << "within 10 MB as it is";

    // Above 10 MB as PNG: fitted through JPEG, yet sent as PNG.
    EngineWeiXin::sendImage(noiseImage(2100, 1800), dev::kMessagingSceneTimeline);
    // Three random colour bytes for each of 2100 * 1800 pixels are 11340000 bytes, which PNG can
    // hardly shrink, so the data exceeds 10 MB and has to be fitted.
    const dev::SendMessageRequest large = lastSent();
    const auto* fitted = std::get_if<dev::ImageObject>(&large.message->mediaObject);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(media::sniffFormat(fitted->imageData), media::ImageFormat::Png);
    EXPECT_EQ(ui::Image::withData(fitted->imageData)->size(), (ui::Size{320, 240}));

    // No picture: no thumbnail and no image data, yet the message goes.
    EngineWeiXin::sendImage(nullptr, 0);
    EXPECT_TRUE(lastSent().message->thumbData.empty());
    EXPECT_EQ(lastSent().message->mediaObject, dev::MediaObject(dev::ImageObject{}));
    EngineWeiXin::sendLinkTitle("t", "d", nullptr, "https://x", 0);
    EXPECT_TRUE(lastSent().message->thumbData.empty());
}

TEST_F(Sharing, AnAppTooOldIsToldAndNothingIsSent) {
    dev::MessagingServiceSimulator::setApiSupported(false);
    EngineWeiXin::sendLinkTitle("收款宝", "d", small(), "https://x", 1);
    EXPECT_EQ(onlyAlert(), "提示|您当前的微信版本太低，请升级后重试！|知道了");
    // The alert of the link was dismissed by onlyAlert, so exactly one alert here means that the
    // text raised its own.
    EngineWeiXin::sendText("t", 0);
    EXPECT_EQ(onlyAlert(), "提示|您当前的微信版本太低，请升级后重试！|知道了");
    EXPECT_TRUE(dev::MessagingServiceSimulator::sentRequests().empty());
}

TEST_F(Sharing, TheMessagingAppsRequestsAndResponsesAreShown) {
    // The thumbnail need not be a picture: the alert reports just its length, the 1234 bytes seen
    // in the expected text below.
    const dev::MediaMessage shown{"标题", "内容", fnd::Bytes(1234, 1), dev::AppExtendObject{"附加"}};
    struct Case {
        std::string url;
        std::string alert;
        int tag;
    };
    // The tag tells the request for content, 1000, from the alerts that merely inform, 0. An error
    // code changes the message but not the title, and a failed send is reported through the same
    // alert as a successful one.
    const Case kCases[] = {
        {dev::MessagingServiceSimulator::sendResponseURL(0), "发送媒体消息结果|errcode:0|OK", 0},
        {dev::MessagingServiceSimulator::sendResponseURL(-2), "发送媒体消息结果|errcode:-2|OK", 0},
        {dev::MessagingServiceSimulator::getMessageURL(),
         "微信请求App提供内容|微信请求App提供内容，App要以获取消息的响应把内容返回给微信|OK", 1000},
        {dev::MessagingServiceSimulator::showMessageURL(shown),
         "微信请求App显示内容|标题：标题 \n内容：内容 \n附带信息：附加 \n缩略图:1234 bytes\n\n|OK", 0},
        {dev::MessagingServiceSimulator::launchURL(), "从微信启动|这是从微信启动的消息|OK", 0},
    };
    for (const Case& c : kCases) {
        EXPECT_TRUE(SNSEngineBase::handleOpenURL(c.url)) << c.url;
        // Tag and delegate are read before onlyAlert, which dismisses the alert.
        auto alerts = ui::Application::shared()->visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.url;
        EXPECT_EQ(alerts[0]->tag(), c.tag) << c.url;
        EXPECT_TRUE(alerts[0]->delegate()) << "the engine is the alerts' delegate";
        EXPECT_EQ(onlyAlert(), c.alert);
    }
    // Other responses show nothing; URLs of other schemes are not the service's.
    EXPECT_TRUE(EngineWeiXin::handleOpenURL(dev::MessagingServiceSimulator::otherResponseURL(0)));
    EXPECT_TRUE(ui::Application::shared()->visibleAlerts().empty());
    // The empty result and false mean different things: nullopt says the scheme is not the
    // service's, while false says that the service's own URL was turned down, here because its
    // appid is not the registered one.
    EXPECT_EQ(EngineWeiXin::openURL("sdkpay://pay?order=1"), std::nullopt);
    EXPECT_EQ(EngineWeiXin::openURL("weixin://sendresp?appid=someone-else&errcode=0"), false);
}

}  // namespace
