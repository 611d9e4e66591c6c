/*
 * Sends content to the messaging app and shows what comes back from it. The public send methods
 * check the installed app first and give up if it is too old; all kinds except plain text then
 * meet in sendMedia, which adds the thumbnail and issues the request. In the other direction a URL
 * passes from openURL to handleOpenURL, which hands the service the shared instance as delegate,
 * and onReq and onResp turn the messages they know into alerts.
 */
#include "common/EngineWeiXin.h"

#include "common/OEM.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/media/ImageCodec.h"

namespace {
constexpr int kGetMessageAlertTag = 1000;

// A null image, or one without a bitmap, gives empty data instead of a failure.
fnd::Bytes pngOf(const ui::ImagePtr& image) {
    auto bitmap = image ? image->bitmap() : nullptr;
    return bitmap ? media::encodePng(*bitmap) : fnd::Bytes();
}
}  // namespace

std::shared_ptr<EngineWeiXin> EngineWeiXin::shared() { return fnd::Shared<EngineWeiXin>::instance(); }

bool EngineWeiXin::handleOpenURL(std::string_view url) {
    return dev::MessagingService::handleOpenURL(url, *shared());
}

std::optional<bool> EngineWeiXin::openURL(std::string_view url) {
    const size_t colon = url.find(':');
    // Only the text before the first colon is compared, and exactly: for "abc:def" that is "abc".
    // An empty optional means the URL belongs to someone else, whereas false means the service was
    // asked and did not take it.
    if (colon == std::string_view::npos || url.substr(0, colon) != dev::MessagingService::kScheme) return std::nullopt;
    return handleOpenURL(url);
}

void EngineWeiXin::registerApp(bool) {
    const std::string appId = OEM::valueFor("sns_wx").stringValue();
    fnd::Log::debug("EngineWeiXin", "sns_wx: " + appId);
    dev::MessagingService::registerApp(appId);
}

// The alert is raised here, so a caller that gets false only has to return.
bool EngineWeiXin::checkValidWX() {
    if (dev::MessagingService::isApiSupported()) return true;
    showAlert("您当前的微信版本太低，请升级后重试！");
    return false;
}

void EngineWeiXin::sendText(const std::string& text, int scene) {
    if (!checkValidWX()) return;
    // The leading true marks a text request, which carries no media message; sendMedia passes
    // false with the text left empty.
    dev::MessagingService::sendReq({true, text, std::nullopt, scene});
}

// Fitting may have turned the PNG into JPEG, so the result can be either format. Decoding it once
// more makes sure that bytes which are no picture are replaced by empty data.
fnd::Bytes EngineWeiXin::thumbnailData(const ui::ImagePtr& image) {
    fnd::Bytes fitted = fitImage(pngOf(image), kThumbnailLimit);
    return ui::Image::withData(fitted) ? fitted : fnd::Bytes();
}

void EngineWeiXin::sendImage(const ui::ImagePtr& image, int scene) {
    if (!checkValidWX()) return;
    // The image data is always PNG, even when fitting went through JPEG.
    const ui::ImagePtr fitted = ui::Image::withData(fitImage(pngOf(image), kImageLimit));
    // The thumbnail is made from the original image, not from the fitted one, so it is not reduced
    // twice. Title and description stay empty for a plain picture.
    sendMedia({}, {}, image, dev::ImageObject{pngOf(fitted)}, scene);
}

void EngineWeiXin::sendLinkTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                                 const std::string& url, int scene) {
    if (!checkValidWX()) return;
    sendMedia(title, description, image, dev::WebpageObject{url}, scene);
}

void EngineWeiXin::sendMusicTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                                  const std::string& musicUrl, const std::string& musicDataUrl, int scene) {
    if (!checkValidWX()) return;
    sendMedia(title, description, image, dev::MusicObject{musicUrl, musicDataUrl}, scene);
}

void EngineWeiXin::sendVideoTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                                  const std::string& videoUrl, int scene) {
    if (!checkValidWX()) return;
    sendMedia(title, description, image, dev::VideoObject{videoUrl}, scene);
}

void EngineWeiXin::sendMedia(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                             dev::MediaObject object, int scene) {
    // The media object was taken by value and is moved on, as is the finished message, so large
    // image data is not copied again here.
    dev::MediaMessage message{title, description, thumbnailData(image), std::move(object)};
    dev::MessagingService::sendReq({false, {}, std::move(message), scene});
}

void EngineWeiXin::alert(const std::string& title, const std::string& message, int tag) {
    // The alert receives only a weak reference to the engine as its delegate. The tag tells alerts
    // apart: only the content request sets one, the others keep 0.
    auto view = std::make_shared<ui::AlertView>(title, message, weakSelf<EngineWeiXin>(), std::string("OK"));
    view->setTag(tag);
    view->show();
}

void EngineWeiXin::onReq(const dev::MessagingRequest& request) {
    if (std::holds_alternative<dev::GetMessageRequest>(request)) {
        alert("微信请求App提供内容", "微信请求App提供内容，App要以获取消息的响应把内容返回给微信", kGetMessageAlertTag);
    } else if (auto* show = std::get_if<dev::ShowMessageRequest>(&request)) {
        const dev::MediaMessage& m = show->message;
        // Extra information exists only on an app-extend object; for any other media kind that
        // part of the text stays blank.
        const auto* extend = std::get_if<dev::AppExtendObject>(&m.mediaObject);
        const std::string extInfo = extend ? extend->extInfo : std::string();
        alert("微信请求App显示内容", fnd::format("标题：%@ \n内容：%@ \n附带信息：%@ \n缩略图:%u bytes\n\n", m.title,
                                                 m.description, extInfo, unsigned(m.thumbData.size())));
    } else if (std::holds_alternative<dev::LaunchRequest>(request)) {
        alert("从微信启动", "这是从微信启动的消息");
    }
}

void EngineWeiXin::onResp(const dev::MessagingResponse& response) {
    // The code is shown as it arrives, for success as well as failure; responses of other types
    // are ignored.
    if (auto* send = std::get_if<dev::SendMessageResponse>(&response))
        alert("发送媒体消息结果", "errcode:" + std::to_string(send->errCode));
}
