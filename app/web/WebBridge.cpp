#include "app/web/WebBridge.h"

#include <algorithm>

#include "app/web/WebBridgeMessage.h"
#include "app/web/WebSettings.h"
#include "platform/foundation/Log.h"
#include "platform/ui/WebView.h"

WebBridge::WebBridge(std::string_view screenName, bool appendColon)
    : hosts_(web::settingList("web.allowedHosts." + std::string(screenName))), appendColon_(appendColon) {
    for (std::string& host : hosts_) host = ui::WebView::hostOf("https://" + host);
}

void WebBridge::handle(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

bool WebBridge::allows(const ui::WebView& webView, std::string_view rootUrl) const {
    const std::string host = ui::WebView::hostOf(webView.currentURL());
    if (host.empty()) return false;
    return host == ui::WebView::hostOf(rootUrl) || std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool WebBridge::shouldStartLoad(const std::string& url, const ui::WebView& webView, std::string_view rootUrl) const {
    if (!WebBridgeMessage::isMessageURL(url)) return true;
    if (allows(webView, rootUrl)) dispatch(url);
    return false;
}

bool WebBridge::dispatch(std::string_view url) const {
    auto message = WebBridgeMessage::decode(url);
    if (!message) return false;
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
