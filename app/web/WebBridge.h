#pragma once
// The native side of a bridge screen: its table of the handlers a page may name, the sites whose pages it
// serves, and its answers. A page talks to it only from its main frame, and only while the main document
// is on the root URL's site or a host the settings list for the screen ("web.allowedHosts.<screen>", a
// host or "host:port"): over https, the same host and the same port. Anything else is ignored, and every
// answer checks the page again before it is evaluated.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace ui {
class WebView;
}

class WebBridge {
public:
    using Handler = std::function<void(const fnd::Value& argument)>;

    // `appendColon`: the page names handlers without the trailing ":" that the table's names carry.
    explicit WebBridge(std::string_view screenName, bool appendColon = false);

    void handle(std::string name, Handler handler);
    // A handler that calls the screen's member (with the argument, or without when it takes none) while
    // the screen lives.
    template <class S, class Base>
    void handle(std::string name, std::weak_ptr<S> screen, void (Base::*member)(const fnd::Value&)) {
        handle(std::move(name), [screen, member](const fnd::Value& argument) {
            if (auto s = screen.lock()) (s.get()->*member)(argument);
        });
    }
    template <class S, class Base>
    void handle(std::string name, std::weak_ptr<S> screen, void (Base::*member)()) {
        handle(std::move(name), [screen, member](const fnd::Value&) {
            if (auto s = screen.lock()) (s.get()->*member)();
        });
    }
    bool handles(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }
    // What a screen does with a message from an allowed page that does not decode (its JSON broken, say a
    // form spliced in that is not JSON); unset, it is dropped.
    void handleUnreadable(std::function<void()> unreadable) { unreadable_ = std::move(unreadable); }

    // For every load the web view asks about: false (cancel the load) for a "zkurl" message, which is
    // dispatched through the table when it decodes, names a handler there and comes from an allowed page;
    // true (let it load) for anything else.
    bool shouldStartLoad(const std::string& url, const ui::WebView& webView, std::string_view rootUrl) const;
    // Decodes the message and runs the handler the table has for it; false when none ran.
    bool dispatch(std::string_view url) const;
    // Whether the web view's main document is on an allowed site.
    bool allows(const ui::WebView& webView, std::string_view rootUrl) const;
    // Whether the URL is on an allowed site.
    bool allowsURL(std::string_view url, std::string_view rootUrl) const;
    // The site of a URL as the bridge compares it: "https://host:port", the host in lower case and the port
    // 443 when none is written; the empty text for another scheme, a URL without a host, or one whose
    // authority holds a character the web engine would escape or read otherwise ("\\", "%", a space...).
    static std::string secureSite(std::string_view url);
    // Evaluates the answer ("getUserInfoBack('%@')" with the dictionary's JSON) when the page is allowed.
    void answer(ui::WebView& webView, std::string_view rootUrl, std::string_view format,
                const fnd::Value& dictionary) const;

private:
    std::vector<std::string> sites_;
    bool appendColon_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::function<void()> unreadable_;
};
