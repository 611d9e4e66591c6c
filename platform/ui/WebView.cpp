/*
 * Simulates page loads as delayed main-loop tasks around a history list and a model of the shown
 * page. Each main-frame load goes through start, which asks the delegate, takes a new generation
 * number, fetches the page and queues the start and end of the load; finish then commits it to the
 * history. Until that commit the old page, URL and index stay current, and a failed load leaves
 * them so. A queued step whose generation is no longer the newest does nothing, which is how a
 * newer load or stopLoading cancels an older one. Sub-frame loads only ask the delegate and are
 * recorded.
 */
#include "platform/ui/WebView.h"

#include <cctype>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainThread.h"

namespace ui {

namespace {

constexpr std::string_view kBlank = "about:blank";

struct PageSourceSlot : fnd::Object {
    std::shared_ptr<WebPageSource> source;
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters an engine escapes in a URL besides controls, space and non-ASCII bytes.
bool engineEscapes(unsigned char c) {
    // '%' is not in the set, so text that is already escaped is not escaped twice.
    return c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// Matches the bare lower-case tag only; a title tag with attributes, or one that is never closed,
// gives an empty title.
std::string titleOf(const std::string& html) {
    const size_t open = html.find("<title>");
    if (open == std::string::npos) return {};
    const size_t from = open + 7;
    const size_t close = html.find("</title>", from);
    return close == std::string::npos ? std::string() : html.substr(from, close - from);
}

}  // namespace

WebView::WebView() = default;

WebView::WebView(Rect frame) : View(frame) {}

void WebView::init() {
    View::init();
    scrollView_ = makeView<ScrollView>(bounds());
    scrollView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(scrollView_);
}

void WebView::setPageSource(std::shared_ptr<WebPageSource> source) {
    fnd::Shared<PageSourceSlot>::instance()->source = std::move(source);
}

std::shared_ptr<WebPageSource> WebView::pageSource() { return fnd::Shared<PageSourceSlot>::instance()->source; }

// "about:blank" passes, while "page.html" fails for want of a colon and "x:%4" because its escape
// is cut short.
bool WebView::isValidURL(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (engineEscapes(c)) return false;
        // The length test comes first so that the two digits are never read past the end.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return false;
    }
    return true;
}

std::string WebView::escapeAsEngine(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that a byte above 0x7F gives a table index from 0 to 15 when shifted. A
        // space, 0x20, becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (engineEscapes(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string WebView::hostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    // The path, query and fragment go first, so an '@' or ':' inside them cannot be taken for a
    // user or port separator. "me@Host:80/a" is cut to "me@Host:80", then "Host:80", then "host".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with('[')) {
        // An IPv6 address is bracketed: its colons are the address's own, and only a port may follow it.
        const size_t close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return {};
        const std::string_view address = rest.substr(1, close - 1);
        if (address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return {};
        if (close + 1 < rest.size() && rest[close + 1] != ':') return {};
        return fnd::text::lowercase(rest.substr(0, close + 1));
    }
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) rest = rest.substr(0, colon);
    if (rest.find_first_of("[]") != std::string_view::npos) return {};
    return fnd::text::lowercase(rest);
}

// --- loading ---

void WebView::loadRequest(const std::string& url) {
    requireMainThread("WebView::loadRequest");
    if (!isValidURL(url)) return;
    start(Entry{url, std::nullopt}, WebViewNavigationType::Other, -1);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    requireMainThread("WebView::loadHTMLString");
    // The base URL is not checked, unlike the URL of loadRequest. The text is kept in the history
    // entry, so reloading or going back shows it again without the page source.
    start(Entry{baseURL.empty() ? std::string(kBlank) : baseURL, html}, WebViewNavigationType::Other, -1);
}

void WebView::reload() {
    requireMainThread("WebView::reload");
    if (index_ < 0) return;
    // Passing the current index makes finish keep the history as it is instead of adding an entry.
    start(history_[static_cast<size_t>(index_)], WebViewNavigationType::Reload, index_);
}

void WebView::stopLoading() {
    requireMainThread("WebView::stopLoading");
    if (!pending_) return;
    pending_.reset();
    // The queued steps of the load cannot be removed from the loop, so a new generation makes them
    // stale. The delegate is not told.
    ++generation_;
}

void WebView::goBack() {
    requireMainThread("WebView::goBack");
    if (!canGoBack()) return;
    // The index moves only in finish, so a refused, stopped or failed step back leaves the current
    // page in place.
    start(history_[static_cast<size_t>(index_ - 1)], WebViewNavigationType::BackForward, index_ - 1);
}

void WebView::goForward() {
    requireMainThread("WebView::goForward");
    if (!canGoForward()) return;
    start(history_[static_cast<size_t>(index_ + 1)], WebViewNavigationType::BackForward, index_ + 1);
}

bool WebView::askDelegate(const std::string& url, WebViewNavigationType type, LoadSource source) {
    auto d = delegate();
    if (!d) return true;
    // The previous source is put back afterwards, because the delegate may start another load from
    // inside this call and so nest a second question.
    LoadSource outer = std::exchange(loadSource_, std::move(source));
    const bool allowed = d->webViewShouldStartLoadWithRequest(*this, url, type);
    loadSource_ = std::move(outer);
    return allowed;
}

void WebView::start(Entry entry, WebViewNavigationType type, long targetIndex) {
    // Holds the view alive while the delegate runs, as that call may drop the last other
    // reference.
    auto self = sharedSelf<WebView>();
    // A refusal returns before the generation changes, so a load already under way carries on.
    if (!askDelegate(entry.url, type, LoadSource{true, currentURL()})) return;
    // From here any earlier load is superseded: if A took 1 and B now takes 2, A's queued steps
    // compare 1 with 2 and stop.
    const unsigned generation = ++generation_;
    // Read at each load, so a changed default applies from the next load on.
    const std::string agent = fnd::UserDefaults::standard().stringForKey("UserAgent");
    userAgent_ = agent.empty() ? kDefaultUserAgent : agent;
    std::optional<WebPage> page;
    if (entry.html) {
        page.emplace();
        page->title = titleOf(*entry.html);
    } else if (auto source = pageSource()) {
        page = source->page(entry.url, userAgent_);
    }
    // A URL without a page still runs as a load that fails, so the delegate gets its start call
    // before the error.
    if (!page) {
        page.emplace();
        page->fails = true;
        page->error = "未能找到使用指定主机名的服务器。";
    }
    const double delay = page->delaySeconds;
    pending_ = Pending{std::move(entry), type, targetIndex, generation};
    std::weak_ptr<WebView> weak = self;
    // Deferred to the loop, so the caller returns before the delegate hears of the start. The weak
    // pointer keeps a queued load from prolonging the view's life.
    fnd::RunLoop::main().perform([weak, generation, page = std::move(*page), delay]() mutable {
        auto view = weak.lock();
        if (!view || view->generation_ != generation) return;
        if (auto d = view->delegate()) d->webViewDidStartLoad(*view);
        // Checked again because the delegate may have stopped this load or begun another in the
        // start call.
        if (view->generation_ != generation) return;
        auto done = [weak, generation, page = std::move(page)]() mutable {
            auto v = weak.lock();
            if (!v || v->generation_ != generation || !v->pending_) return;
            if (page.fails) {
                // Cleared before the delegate is told, so isLoading() is already false there and a
                // retry begun in that call is not wiped out.
                v->pending_.reset();
                if (auto d = v->delegate()) d->webViewDidFailLoadWithError(*v, page.error);
                return;
            }
            v->page_ = std::move(page);
            v->finish(generation);
        };
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(delay), std::move(done));
    });
}

void WebView::finish(unsigned generation) {
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (pending.targetIndex < 0) {
        // A new page drops the entries ahead of the current one: with three entries and index 0,
        // one is kept, the new one is added and the index becomes 1. Before the first page the
        // index is -1 and nothing is kept.
        history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(std::move(pending.entry));
        index_ = static_cast<long>(history_.size()) - 1;
    } else {
        // Still a valid position, since the history changes only here and any newer load would
        // have made this one stale.
        index_ = pending.targetIndex;
    }
    // Scripts belong to the page they ran in; scripts_ keeps the full record.
    pageScripts_.clear();
    if (auto d = delegate(); d && generation_ == generation) d->webViewDidFinishLoad(*this);
}

// --- the page ---

std::string WebView::currentURL() const {
    return index_ < 0 ? std::string() : history_[static_cast<size_t>(index_)].url;
}

std::string WebView::title() const { return page_ && index_ >= 0 ? page_->title : std::string(); }

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    requireMainThread("WebView::stringByEvaluatingJavaScriptFromString");
    // Recorded even when no page is there to answer.
    scripts_.push_back(script);
    pageScripts_.push_back(script);
    if (!page_ || index_ < 0) return {};
    // The page's table comes first, so it can override the answer for "document.title".
    if (auto it = page_->scriptAnswers.find(script); it != page_->scriptAnswers.end()) return it->second;
    if (script == "document.title") return page_->title;
    return {};
}

void WebView::loadSubframe(const std::string& url) {
    requireMainThread("WebView::loadSubframe");
    if (!askDelegate(url, WebViewNavigationType::Other, LoadSource{true, currentURL()})) return;
    subframes_.push_back(url);
}

bool WebView::subframeLoadsFrame(const std::string& frameURL, std::string_view src) {
    requireMainThread("WebView::subframeLoadsFrame");
    if (!page_ || index_ < 0) return false;
    const std::string url = escapeAsEngine(src);
    if (askDelegate(url, WebViewNavigationType::Other, LoadSource{false, frameURL})) subframes_.push_back(url);
    // True means the frame asked for the load, even if the delegate refused it.
    return true;
}

bool WebView::pageLoadsFrame(std::string_view definedBy, std::string_view src) {
    bool defined = false;
    // A plain substring search over the scripts run since the last page finished, so a definition
    // made in an earlier page does not count.
    for (const std::string& script : pageScripts_) defined = defined || script.find(definedBy) != std::string::npos;
    if (!defined || !page_) return false;
    loadSubframe(escapeAsEngine(src));
    return true;
}

std::vector<std::string> WebView::texts() const {
    std::vector<std::string> out;
    if (const std::string url = currentURL(); !url.empty()) out.push_back(url);
    if (const std::string t = title(); !t.empty()) out.push_back(t);
    return out;
}

void WebView::describe(std::vector<std::string>& parts) const {
    if (isLoading()) parts.push_back("loading");
    View::describe(parts);
}

}  // namespace ui
