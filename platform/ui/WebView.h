#pragma once
// The kit's web view without a web engine: it keeps a page model per load (URL, title, outcome, the
// scripts evaluated in it) and the history, and makes the delegate calls a device would, in virtual time.
// Pages come from a page source (the simulated sites); a URL nobody serves fails to load. Scripts are
// recorded and answered from the page's table ("document.title" from its title). What a page's own script
// would do is played by the page-model calls: a sub-frame load that reaches the delegate, escaped as an
// engine escapes a frame's source, made only once the script that defines the calling object ran; and a
// load asked for by a document in a frame of the page (another site's frame inside it). While the delegate
// is asked about a load, loadSource() says which frame's document asked for it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

enum DataDetectorTypes : unsigned {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAddress = 1 << 2,
    DataDetectorTypeCalendarEvent = 1 << 3,
    DataDetectorTypeAll = 0xF,
};

// One page as a site serves it.
struct WebPage {
    std::string title;
    bool fails = false;          // the load ends with an error instead of the page
    std::string error = "网络连接失败";
    double delaySeconds = 0;     // from the start of the load to its end
    std::map<std::string, std::string> scriptAnswers;  // script text -> its result
};

// Where the pages come from; one per world (the simulated sites install theirs).
class WebPageSource {
public:
    virtual ~WebPageSource() = default;
    // The page at the URL, nothing when no site serves it. The user agent is the one the load sends.
    virtual std::optional<WebPage> page(const std::string& url, const std::string& userAgent) = 0;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const std::string& /*url*/, WebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const std::string& /*error*/) {}
};

class WebView : public View {
public:
    // The user agent a load sends when the user default "UserAgent" holds none.
    static constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS like Mac OS X) Mobile";

    WebView();
    explicit WebView(Rect frame);
    const char* className() const override { return "WebView"; }

    static void setPageSource(std::shared_ptr<WebPageSource> source);
    static std::shared_ptr<WebPageSource> pageSource();

    // Whether the text makes a URL: a scheme, then only characters a URL may hold, every '%' starting an
    // escape of two hexadecimal digits.
    static bool isValidURL(std::string_view text);
    // The text as an engine sends a frame's source: spaces, controls, non-ASCII bytes and " < > \ ^ ` { | }
    // percent-escaped; everything else, '%' included, as it stands.
    static std::string escapeAsEngine(std::string_view text);
    // The host of a URL in lower case ("" when it has none): after "://", without user, port and path. An
    // IPv6 address keeps its brackets ("[2001:db8::1]"); a bracket anywhere else, or an address that is not
    // closed or holds what no address holds, makes no host.
    static std::string hostOf(std::string_view url);

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // --- loading ---
    // A main-frame load; an invalid URL loads nothing.
    void loadRequest(const std::string& url);
    // The text as the page (title from its <title>), at the base URL or "about:blank".
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<long>(history_.size()); }
    bool isLoading() const { return pending_.has_value(); }

    // --- the page ---
    // The main document's URL (the current request's), empty before the first page.
    std::string currentURL() const;
    // The current page's text when it was loaded from a text, nothing otherwise.
    std::optional<std::string> currentHTML() const {
        return index_ < 0 ? std::nullopt : history_[static_cast<size_t>(index_)].html;
    }
    std::string title() const;
    // The user agent the last main-frame load sent.
    const std::string& userAgent() const { return userAgent_; }
    // Recorded; answered from the page's table, "document.title" from its title, otherwise "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Every script evaluated in this view, oldest first; those evaluated since the current page arrived.
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const std::vector<std::string>& pageScripts() const { return pageScripts_; }

    // The frame whose document asked for a load: the main frame for a main-frame load and for a frame the
    // page's own document appends, with the page's URL; a frame inside the page otherwise, with its URL.
    struct LoadSource {
        bool mainFrame = true;
        std::string url;
    };
    // The source of the load the delegate is being asked about (the main frame outside such a call).
    const LoadSource& loadSource() const { return loadSource_; }

    // --- what the page's script does ---
    // An iframe with that source appended by the page: the delegate is asked (navigation "other"); an
    // allowed load is recorded and changes nothing else.
    void loadSubframe(const std::string& url);
    const std::vector<std::string>& subframeLoads() const { return subframes_; }
    // The page calls into native code through a frame with the source `src` (escaped as an engine does),
    // provided a script that contains `definedBy` ran in the current page; false when none did.
    bool pageLoadsFrame(std::string_view definedBy, std::string_view src);
    // A document in a frame of the page, at `frameURL`, appends an iframe with the source `src` (escaped as an
    // engine does): the delegate is asked with that frame as the load's source; false when no page is shown.
    bool subframeLoadsFrame(const std::string& frameURL, std::string_view src);

    // --- settings ---
    bool scalesPageToFit = false;
    unsigned dataDetectorTypes = DataDetectorTypePhoneNumber;
    bool allowsInlineMediaPlayback = false;
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;
    bool showsSubviews() const override { return false; }

protected:
    void init() override;

private:
    struct Entry {
        std::string url;
        std::optional<std::string> html;  // a page given as text
    };
    struct Pending {
        Entry entry;
        WebViewNavigationType type;
        long targetIndex;  // the history index the page takes; -1: a new entry after the current one
        unsigned generation;
    };
    void start(Entry entry, WebViewNavigationType type, long targetIndex);
    // Asks the delegate about a load from that frame; true when there is none to ask.
    bool askDelegate(const std::string& url, WebViewNavigationType type, LoadSource source);
    void finish(unsigned generation);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::vector<Entry> history_;
    long index_ = -1;
    std::optional<Pending> pending_;
    unsigned generation_ = 0;
    std::optional<WebPage> page_;  // the current page's model
    std::string userAgent_;
    std::vector<std::string> scripts_;
    std::vector<std::string> pageScripts_;
    std::vector<std::string> subframes_;
    LoadSource loadSource_;
};

}  // namespace ui
