#pragma once
// Sharing through the messaging service: registration with the edition's application id, the check that
// the installed messaging app is recent enough, text, image, link, music and video messages to a chat or
// the timeline, and the messaging app's requests and responses when it returns to the application.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/EngineBase.h"
#include "platform/device/MessagingService.h"
#include "platform/foundation/Object.h"
#include "platform/ui/AlertView.h"

class EngineWeiXin : public EngineBase,
                     public fnd::Object,
                     public dev::MessagingServiceDelegate,
                     public ui::AlertViewDelegate {
public:
    // Thumbnails and image data stay within these sizes (bytes of encoded data).
    static constexpr double kThumbnailLimit = 32000;
    static constexpr double kImageLimit = 10000000;

    // The URL handed to the messaging service with the engine as delegate; whether it was the service's.
    static bool handleOpenURL(std::string_view url);
    // The application's URL entry for the messaging service: nothing when the URL is not on the service's
    // scheme, otherwise what handleOpenURL answers.
    static std::optional<bool> openURL(std::string_view url);
    // Registers "sns_wx" of the edition settings (the flag is not used).
    static void registerApp(bool flag = false);
    // Whether the installed messaging app supports sharing; otherwise tells the user to upgrade.
    static bool checkValidWX();

    static void sendText(const std::string& text, int scene);
    static void sendImage(const ui::ImagePtr& image, int scene);
    static void sendLinkTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                              const std::string& url, int scene);
    static void sendMusicTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                               const std::string& musicUrl, const std::string& musicDataUrl, int scene);
    static void sendVideoTitle(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                               const std::string& videoUrl, int scene);

    // The PNG of the image fitted under the thumbnail limit; empty for no image (or data that is none).
    static fnd::Bytes thumbnailData(const ui::ImagePtr& image);

    void onReq(const dev::MessagingRequest& request) override;
    void onResp(const dev::MessagingResponse& response) override;

private:
    static std::shared_ptr<EngineWeiXin> shared();
    static void sendMedia(const std::string& title, const std::string& description, const ui::ImagePtr& image,
                          dev::MediaObject object, int scene);
    void alert(const std::string& title, const std::string& message, int tag = 0);
};
