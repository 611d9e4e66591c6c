#pragma once
// The messaging service's sharing interface: the application registers its id, asks whether the installed
// messaging app supports sharing, sends text or media messages to a chat or the timeline, and hands the
// URLs the messaging app opens in return to the service, which turns them into requests and responses for a
// delegate. On this platform the messaging app is MessagingServiceSimulator: it records what is sent and
// makes the URLs it would open.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace dev {

// Where a message goes.
enum MessagingScene : int { kMessagingSceneSession = 0, kMessagingSceneTimeline = 1 };

struct ImageObject {
    fnd::Bytes imageData;
    bool operator==(const ImageObject&) const = default;
};
struct WebpageObject {
    std::string webpageUrl;
    bool operator==(const WebpageObject&) const = default;
};
struct MusicObject {
    std::string musicUrl, musicDataUrl;
    bool operator==(const MusicObject&) const = default;
};
struct VideoObject {
    std::string videoUrl;
    bool operator==(const VideoObject&) const = default;
};
// Extra information an application attaches for the messaging app to hand back.
struct AppExtendObject {
    std::string extInfo;
    bool operator==(const AppExtendObject&) const = default;
};
using MediaObject = std::variant<std::monostate, ImageObject, WebpageObject, MusicObject, VideoObject, AppExtendObject>;

struct MediaMessage {
    std::string title, description;
    fnd::Bytes thumbData;  // the thumbnail's encoded picture; empty for none
    MediaObject mediaObject;
    bool operator==(const MediaMessage&) const = default;
};

// A send-message request: a text (bText set) or a media message, and the scene.
struct SendMessageRequest {
    bool bText = false;
    std::string text;
    std::optional<MediaMessage> message;
    int scene = kMessagingSceneSession;
    bool operator==(const SendMessageRequest&) const = default;
};

// What the messaging app can ask of the application.
struct GetMessageRequest {};
struct ShowMessageRequest {
    MediaMessage message;
};
struct LaunchRequest {};
using MessagingRequest = std::variant<GetMessageRequest, ShowMessageRequest, LaunchRequest>;

// The outcome of a send; other responses carry only their code.
struct SendMessageResponse {
    int errCode = 0;
};
struct OtherResponse {
    int errCode = 0;
};
using MessagingResponse = std::variant<SendMessageResponse, OtherResponse>;

class MessagingServiceDelegate {
public:
    virtual ~MessagingServiceDelegate() = default;
    virtual void onReq(const MessagingRequest&) {}
    virtual void onResp(const MessagingResponse&) {}
};

class MessagingService {
public:
    // The scheme of the URLs the messaging app opens to return to the application.
    static constexpr std::string_view kScheme = "weixin";

    // Keeps the id (the last one registered counts). False for an empty id.
    static bool registerApp(const std::string& appId);
    static std::string registeredAppId();
    // Whether the installed messaging app supports sharing (false when none is installed).
    static bool isApiSupported();
    // Reads a URL the messaging app opened and tells the delegate its request or response. False when the
    // URL is not the service's or not for the registered application.
    static bool handleOpenURL(std::string_view url, MessagingServiceDelegate& delegate);
    // Hands the request to the messaging app. False without a registered id or a supporting app.
    static bool sendReq(const SendMessageRequest& request);
};

// The simulated messaging app. Reset with each test world.
class MessagingServiceSimulator {
public:
    // Installed and recent enough unless told otherwise.
    static void setApiSupported(bool supported);
    static std::vector<SendMessageRequest> sentRequests();
    // The URLs the messaging app opens for the registered application.
    static std::string sendResponseURL(int errCode);
    static std::string otherResponseURL(int errCode);
    static std::string getMessageURL();
    static std::string showMessageURL(const MediaMessage& message);
    static std::string launchURL();
};

}  // namespace dev
