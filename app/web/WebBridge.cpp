#include "app/web/WebBridge.h"

#include <algorithm>

#include "app/web/WebBridgeMessage.h"
#include "app/web/WebSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/WebView.h"

WebBridge::WebBridge(std::string_view screenName, bool appendColon) : appendColon_(appendColon) {
    for (const std::string& host : web::settingList("web.allowedHosts." + std::string(screenName))) {
        if (std::string site = secureSite("https://" + host); !site.empty()) sites_.push_back(std::move(site));
    }
}

void WebBridge::handle(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

namespace {

// Whether the web engine reads the authority as it is written: letters, digits, "-", ".", "_" and "~", with
// ":" before a port, "@" after a user and "[" "]" around an address. Anything else it may read otherwise
// ("\\" ends the authority, escapes are decoded, spaces and controls are dropped or escaped) and is refused.
bool plainAuthority(std::string_view authority) {
    return std::all_of(authority.begin(), authority.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~:@[]").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::string WebBridge::secureSite(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || fnd::text::lowercase(url.substr(0, scheme)) != "https") return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (!plainAuthority(authority)) return {};
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    const std::string host = ui::WebView::hostOf(url);
    if (host.empty()) return {};
    std::string port = "443";
    // The port is all that follows the host's own text (an IPv6 address's closing bracket included).
    const size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
    if (hostEnd != std::string_view::npos && hostEnd < authority.size()) {
        const std::string_view written = authority.substr(hostEnd + 1);
        if (written.empty() || written.find_first_not_of("0123456789") != std::string_view::npos) return {};
        const size_t digits = written.find_first_not_of('0');
        port = digits == std::string_view::npos ? "0" : std::string(written.substr(digits));
    }
    return "https://" + host + ":" + port;
}

bool WebBridge::allowsURL(std::string_view url, std::string_view rootUrl) const {
    const std::string site = secureSite(url);
    if (site.empty()) return false;
    return site == secureSite(rootUrl) || std::find(sites_.begin(), sites_.end(), site) != sites_.end();
}

bool WebBridge::allows(const ui::WebView& webView, std::string_view rootUrl) const {
    return allowsURL(webView.currentURL(), rootUrl);
}

bool WebBridge::shouldStartLoad(const std::string& url, const ui::WebView& webView, std::string_view rootUrl) const {
    if (!WebBridgeMessage::isMessageURL(url)) return true;
    if (webView.loadSource().mainFrame && allows(webView, rootUrl)) {
        dispatch(url);
    } else {
        fnd::Log::info("web", "a page message from a frame or a site this screen does not serve is ignored");
    }
    return false;
}

bool WebBridge::dispatch(std::string_view url) const {
    auto message = WebBridgeMessage::decode(url);
    if (!message) {
        if (unreadable_) unreadable_();
        return false;
    }
    auto it = handlers_.find(appendColon_ ? message->function + ":" : message->function);
    if (it == handlers_.end()) {
        fnd::Log::debug("web", "no handler for a page message");
        return false;
    }
    // A handler may replace the table's entries (a screen going away): call a copy.
    const Handler handler = it->second;
    handler(message->argument);
    return true;
}

void WebBridge::answer(ui::WebView& webView, std::string_view rootUrl, std::string_view format,
                       const fnd::Value& dictionary) const {
    if (!allows(webView, rootUrl)) return;
    webView.stringByEvaluatingJavaScriptFromString(WebBridgeMessage::answerScript(format, dictionary));
}
