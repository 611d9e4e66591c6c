/*
 * Keeps one shared record of the registered id, the support flag and the sent requests, and
 * translates between URLs and delegate calls. The simulator's URL makers go through urlOf, which
 * adds the registered id; handleOpenURL reverses this with parse, compares the id and then tells
 * the delegate. An id must therefore be registered before a URL is made, or the URL will be
 * refused. Sending only appends to the record, where sentRequests reads it back.
 */
#include "platform/device/MessagingService.h"

#include <map>
#include <mutex>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"

namespace dev {

namespace {

// The mutex guards the other members. It is not recursive, so code that holds it must not call
// registeredAppId or another method that locks it again.
struct State {
    std::mutex m;
    std::string appId;
    bool apiSupported = true;
    std::vector<SendMessageRequest> sent;
};
std::shared_ptr<State> state() { return fnd::Shared<State>::instance(); }

std::string escaped(std::string_view text) { return fnd::text::percentEncode(text, fnd::text::kUnreservedCharacters); }

std::string urlOf(std::string_view kind, const std::vector<std::pair<std::string, std::string>>& fields) {
    // registeredAppId takes the state lock itself, so callers must not hold it here.
    std::string url = std::string(MessagingService::kScheme) + "://" + std::string(kind) + "?appid=" +
                      escaped(MessagingService::registeredAppId());
    // Only values are escaped, because the keys are fixed names from this code. An unescaped "&"
    // inside a title would end the field early when parse splits the query.
    for (const auto& [key, value] : fields) url += "&" + key + "=" + escaped(value);
    return url;
}

// "<scheme>://<kind>?key=value&...": the kind and the decoded fields; nothing when malformed.
struct ParsedURL {
    std::string kind;
    std::map<std::string, std::string, std::less<>> fields;
};
std::optional<ParsedURL> parse(std::string_view url) {
    const std::string prefix = std::string(MessagingService::kScheme) + "://";
    if (!fnd::text::hasPrefix(url, prefix)) return std::nullopt;
    url.remove_prefix(prefix.size());
    ParsedURL parsed;
    const size_t question = url.find('?');
    parsed.kind = std::string(url.substr(0, question));
    if (question == std::string_view::npos) return parsed;
    for (const std::string& pair : fnd::text::split(url.substr(question + 1), "&")) {
        if (pair.empty()) continue;
        // The first equals sign splits the pair, so "a=b=c" gives the key "a" and the value "b=c".
        // A pair without one is a key with an empty value.
        const size_t equals = pair.find('=');
        auto key = fnd::text::percentDecode(std::string_view(pair).substr(0, equals));
        auto value = fnd::text::percentDecode(equals == std::string::npos ? "" : std::string_view(pair).substr(equals + 1));
        // One undecodable key or value rejects the whole URL, so the delegate never sees a partly
        // read message.
        if (!key || !value) return std::nullopt;
        // When a key is repeated the last value wins.
        parsed.fields.insert_or_assign(std::move(*key), std::move(*value));
    }
    return parsed;
}

// A missing field and an empty one both read as an empty string.
std::string field(const ParsedURL& url, std::string_view key) {
    auto it = url.fields.find(key);
    return it == url.fields.end() ? std::string() : it->second;
}

}  // namespace

bool MessagingService::registerApp(const std::string& appId) {
    if (appId.empty()) return false;
    auto s = state();
    std::lock_guard lock(s->m);
    s->appId = appId;
    return true;
}

std::string MessagingService::registeredAppId() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->appId;
}

bool MessagingService::isApiSupported() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->apiSupported;
}

bool MessagingService::handleOpenURL(std::string_view url, MessagingServiceDelegate& delegate) {
    const auto parsed = parse(url);
    const std::string appId = registeredAppId();
    // The empty check matters: with no id registered, a URL without an appid field would otherwise
    // compare equal. The state lock is already released here, so the delegate may call back into
    // the service.
    if (!parsed || appId.empty() || field(*parsed, "appid") != appId) return false;
    const int errCode = fnd::text::intValue(field(*parsed, "errcode"));
    if (parsed->kind == "sendresp") {
        delegate.onResp(SendMessageResponse{errCode});
    } else if (parsed->kind == "resp") {
        delegate.onResp(OtherResponse{errCode});
    } else if (parsed->kind == "getmessage") {
        delegate.onReq(GetMessageRequest{});
    } else if (parsed->kind == "launch") {
        delegate.onReq(LaunchRequest{});
    } else if (parsed->kind == "showmessage") {
        ShowMessageRequest request;
        request.message.title = field(*parsed, "title");
        request.message.description = field(*parsed, "description");
        request.message.mediaObject = AppExtendObject{field(*parsed, "extinfo")};
        // Decoded before the delegate is called, so a bad thumbnail means a false result and no
        // request.
        auto thumb = fnd::text::base64Decode(field(*parsed, "thumb"));
        if (!thumb) return false;
        request.message.thumbData = std::move(*thumb);
        delegate.onReq(request);
    } else {
        return false;
    }
    return true;
}

bool MessagingService::sendReq(const SendMessageRequest& request) {
    auto s = state();
    std::lock_guard lock(s->m);
    // The checks and the append share one lock, so the id and support flag cannot change between
    // them. A refused request is not recorded.
    if (s->appId.empty() || !s->apiSupported) return false;
    s->sent.push_back(request);
    return true;
}

void MessagingServiceSimulator::setApiSupported(bool supported) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->apiSupported = supported;
}

std::vector<SendMessageRequest> MessagingServiceSimulator::sentRequests() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->sent;
}

std::string MessagingServiceSimulator::sendResponseURL(int errCode) {
    return urlOf("sendresp", {{"errcode", std::to_string(errCode)}});
}

std::string MessagingServiceSimulator::otherResponseURL(int errCode) {
    return urlOf("resp", {{"errcode", std::to_string(errCode)}});
}

std::string MessagingServiceSimulator::getMessageURL() { return urlOf("getmessage", {}); }

std::string MessagingServiceSimulator::showMessageURL(const MediaMessage& message) {
    // Null for every other kind of media object. The URL then carries an empty extinfo, and
    // handleOpenURL rebuilds the message with an empty AppExtendObject rather than the original
    // object.
    const auto* extend = std::get_if<AppExtendObject>(&message.mediaObject);
    return urlOf("showmessage", {{"title", message.title},
                                 {"description", message.description},
                                 {"extinfo", extend ? extend->extInfo : std::string()},
                                 {"thumb", fnd::text::base64Encode(message.thumbData)}});
}

std::string MessagingServiceSimulator::launchURL() { return urlOf("launch", {}); }

}  // namespace dev
