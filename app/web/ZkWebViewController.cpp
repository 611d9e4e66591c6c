/*
 * Builds the page view and its bars in viewDidLoad and then starts the first load. Bar presses
 * come back as method names looked up in the registry, page and sheet events through the delegate
 * interfaces. webViewRoot_ is null until viewDidLoad, so code that uses it elsewhere tests it
 * first. The layout is fixed from the flags at that moment; later only hideNavBar (at each
 * appearance), isToolBarShow (at each back press) and urlNotEncode (at each loadUrl()) are read
 * again.
 */
#include "app/web/ZkWebViewController.h"

#include "common/ImageCategories.h"
#include "common/OEM.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlCache.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// Characters a URL holds as they stand: letters, digits, marks and reserved characters, and '#'.
constexpr std::string_view kUrlCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'();/?:@&=+$,#";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The cache is shared, so this also drops responses that other users of it have stored.
void emptyUrlCache() { net::UrlCache::shared()->removeAllCachedResponses(); }

}  // namespace

void ZkWebViewController::registerClass() {
    VarnelViewController::registerClass();
    using S = ZkWebViewController;
    // The action names must match the strings given to the bar buttons in viewDidLoad, since a
    // press finds its method by that text.
    fnd::Registry::define<S>("ZkWebViewController")
        .method("setRootUrl:", [](S& s, const fnd::Arguments& a) { s.rootUrl = a.at(0).stringValue(); })
        .method("setIsToolBarShow:", [](S& s, const fnd::Arguments& a) { s.isToolBarShow = a.at(0).boolValue(); })
        .method("setHideOpenToSafri:", [](S& s, const fnd::Arguments& a) { s.hideOpenToSafri = a.at(0).boolValue(); })
        .method("setHideNavBar:", [](S& s, const fnd::Arguments& a) { s.hideNavBar = a.at(0).boolValue(); })
        .method("setUrlNotEncode:", [](S& s, const fnd::Arguments& a) { s.urlNotEncode = a.at(0).boolValue(); })
        .method("backAction", [](S& s, const fnd::Arguments&) { s.backAction(); })
        .method("lastPageAction", [](S& s, const fnd::Arguments&) { s.lastPageAction(); })
        .method("nextPageAction", [](S& s, const fnd::Arguments&) { s.nextPageAction(); })
        .method("closeWebView", [](S& s, const fnd::Arguments&) { s.closeWebView(); })
        .method("reloadAction", [](S& s, const fnd::Arguments&) { s.reloadAction(); })
        .method("moreAction", [](S& s, const fnd::Arguments&) { s.moreAction(); });
}

// Copies valid escapes untouched and encodes the stretches between them. "a b%2Fc%" becomes
// "a%20b%2Fc%25": "a b" is encoded when the escape at index 3 is met, "%2F" is copied, and the
// rest, "c%", is encoded at the end, its lone '%' being no escape.
std::string ZkWebViewController::encodeURL(std::string_view text) {
    std::string out;
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the two reads, so a '%' among the last two characters never
        // reads past the end.
        if (text[i] != '%' || i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) continue;
        out += fnd::text::percentEncode(text.substr(from, i - from), kUrlCharacters);
        out += text.substr(i, 3);
        from = i + 3;
        // With the loop's own ++i this lands on the first character after the escape, the same
        // place as from.
        i += 2;
    }
    return out + fnd::text::percentEncode(text.substr(from), kUrlCharacters);
}

ZkWebViewController::~ZkWebViewController() {
    // The kit belongs to the main thread; a screen released elsewhere only drops its views.
    if (webViewRoot_ && fnd::isMainThread()) {
        // The delegate goes first, so that the blank load and the stop below cannot call back into
        // a screen being destroyed.
        webViewRoot_->setDelegate({});
        webViewRoot_->loadHTMLString("");
        webViewRoot_->stopLoading();
        webViewRoot_->removeFromSuperview();
    }
    // Outside the thread test, so it runs whichever thread releases the screen.
    emptyUrlCache();
}

void ZkWebViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    auto navigation = navigationController();
    if (navigation) navigation->setNavigationBarHidden(hideNavBar, false);

    auto self = sharedSelf();
    auto back = fnd::make<ZkBarButtonItem>(imageName("lastPage"), ui::BarButtonItemStyle::Plain, self, "backAction");
    // From 7.0 on, a view may extend under the bars; with no extended edges its top stays below a
    // visible navigation bar, which the frames below count on.
    if (ui::Device::systemVersionNumber() >= 7.0) {
        edgesForExtendedLayout = ui::RectEdgeNone;
        extendedLayoutIncludesOpaqueBars = false;
        back->setTintColor(ui::Color::white());
    }
    navigationItem()->setLeftBarButtonItem(back);
    navigationItem()->setBackBarButtonItem(nullptr);

    const ui::Rect bounds = view()->bounds();
    // Placed at the bottom edge; the flexible top margin keeps it there when the view's height
    // changes.
    toolBar_ = ui::makeView<ui::Toolbar>(
        ui::Rect(0, bounds.size.height - kToolBarHeight, bounds.size.width, kToolBarHeight));
    toolBar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    std::vector<std::shared_ptr<ui::BarButtonItem>> items{
        fnd::make<ZkBarButtonItem>(imageName("lastPage"), ui::BarButtonItemStyle::Plain, self, "lastPageAction"),
        fnd::make<ZkBarButtonItem>(imageName("nextPage"), ui::BarButtonItemStyle::Plain, self, "nextPageAction"),
        fnd::make<ZkBarButtonItem>("关闭", ui::BarButtonItemStyle::Plain, self, "closeWebView"),
        fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, ""),
        fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Refresh, self, "reloadAction"),
    };
    if (!hideOpenToSafri) {
        items.push_back(fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Action, self, "moreAction"));
    }
    toolBar_->setItems(std::move(items));
    toolBar_->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)), ui::BarPosition::Bottom,
                                 ui::BarMetrics::Default);
    view()->addSubview(toolBar_);

    // Without the navigation bar the tool bar's "关闭" is the way out: the page leaves it in view. Otherwise a
    // screen without the tool bar is left by the navigation bar's back button, and the bar lies hidden under the
    // full-height page, where nothing can reach it.
    const bool toolBarInView = isToolBarShow || hideNavBar;
    toolBar_->setHidden(!toolBarInView);
    // In a 320 x 480 view with the tool bar, the page gets 480 - 44 = 436 points of height. If the
    // shift below applies too, it starts at 20 and is 416 high, so it still ends at 436, where the
    // bar begins.
    ui::Rect frame(0, 0, bounds.size.width, bounds.size.height - (toolBarInView ? kToolBarHeight : 0));
    if (ui::Device::systemVersionNumber() >= 7.0 && hideNavBar) {
        frame.origin.y += 20;
        frame.size.height -= 20;
    }
    webViewRoot_ = ui::makeView<ui::WebView>(frame);
    webViewRoot_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(self));
    webViewRoot_->scalesPageToFit = false;
    webViewRoot_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    webViewRoot_->dataDetectorTypes = ui::DataDetectorTypeAll;
    webViewRoot_->allowsInlineMediaPlayback = false;
    // Subclasses get their hook here as well, with webViewRoot() already set but not yet in the
    // view tree and nothing loaded.
    resetWebView();
    view()->addSubview(webViewRoot_);
    webViewRoot_->scrollView()->bounces = false;
    // Comes last, so the delegate and the view settings are in place before the first request.
    loadUrl();
}

void ZkWebViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Set again at each appearance, because the navigation controller is shared and another screen
    // may have changed its bar meanwhile.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(hideNavBar, false);
    emptyUrlCache();
}

void ZkWebViewController::viewWillDisappear(bool animated) {
    VarnelViewController::viewWillDisappear(animated);
    emptyUrlCache();
}

void ZkWebViewController::didReceiveMemoryWarning() {
    VarnelViewController::didReceiveMemoryWarning();
    resetWebView();
}

// The encoded text replaces rootUrl, so later readers see the escaped form. Calling this again is
// harmless because encodeURL leaves its own output as it is.
void ZkWebViewController::loadUrl() {
    if (!urlNotEncode) rootUrl = encodeURL(rootUrl);
    loadUrl(rootUrl);
}

void ZkWebViewController::loadUrl(const std::string& url) {
    if (OEM::valueFor("englishName").stringValue() == "lom2") {
        fnd::UserDefaults::standard().registerDefaults(fnd::Dictionary{{"UserAgent", fnd::Value("telvoapp")}});
    }
    // Before viewDidLoad there is no web view and the address is dropped, not kept for later.
    if (webViewRoot_) webViewRoot_->loadRequest(url);
}

void ZkWebViewController::loadHtml(const std::string& html) {
    if (webViewRoot_) webViewRoot_->loadHTMLString(html);
}

// Pops only while this screen is on top; otherwise a late or repeated press would take away some
// other screen.
void ZkWebViewController::closeWebView() {
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() == this) navigation->popViewControllerAnimated(true);
}

// Steps back in the page history if it can. At the first page it leaves the screen only when the
// navigation bar is hidden; with the bar in view, that is left to its back button.
void ZkWebViewController::lastPageAction() {
    if (webViewRoot_ && webViewRoot_->canGoBack()) {
        webViewRoot_->goBack();
        animationFromLeft(true);
        return;
    }
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() == this && navigation->isNavigationBarHidden()) {
        navigation->popViewControllerAnimated(true);
    }
}

void ZkWebViewController::nextPageAction() {
    if (!webViewRoot_ || !webViewRoot_->canGoForward()) return;
    webViewRoot_->goForward();
    animationFromLeft(false);
}

void ZkWebViewController::reloadAction() {
    if (webViewRoot_) webViewRoot_->reload();
}

// The sheet's title is the page's current address. Its one ordinary button is the one
// actionSheetDidDismissWithButtonIndex knows as index 0, so a change to the buttons here must be
// matched there.
void ZkWebViewController::moreAction() {
    auto delegate = std::dynamic_pointer_cast<ui::ActionSheetDelegate>(sharedSelf());
    auto sheet = fnd::make<ui::ActionSheet>(webViewRoot_ ? webViewRoot_->currentURL() : std::string(), delegate,
                                            std::string("取消"), std::nullopt,
                                            std::vector<std::string>{"用浏览器打开"});
    sheet->showInView(view());
}

void ZkWebViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet&, int buttonIndex) {
    // The address is read at dismissal, so if the page moved on while the sheet was up, the newer
    // address opens.
    if (buttonIndex == 0 && webViewRoot_) ui::Application::shared()->openURL(webViewRoot_->currentURL());
}

// With the tool bar shown, this leaves at once, as that bar has its own button for page history.
// Without it, each press goes back one page until none is left: on the third page of a history,
// two presses step back and the third closes.
void ZkWebViewController::backAction() {
    if (isToolBarShow) {
        closeWebView();
    } else if (webViewRoot_ && webViewRoot_->canGoBack()) {
        lastPageAction();
    } else {
        closeWebView();
    }
}

// Only draws the movement; the caller has already told the web view to change page. It runs on the
// navigation controller's layer, so the whole container slides, bar included, and without a
// controller nothing is animated.
void ZkWebViewController::animationFromLeft(bool fromLeft) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto transition = fnd::make<ui::TransitionAnimation>();
    transition->type = "push";
    transition->subtype = fromLeft ? "fromLeft" : "fromRight";
    transition->duration = kTransitionSeconds;
    navigation->view()->layer().addAnimation(transition, "animation");
}

// Lets every request load; a subclass that must hold back or answer some of them overrides this.
bool ZkWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const std::string&,
                                                            ui::WebViewNavigationType) {
    return true;
}

void ZkWebViewController::webViewDidStartLoad(ui::WebView&) {
    ui::Application::shared()->networkActivityIndicatorVisible = true;
    resetWebView();
}

void ZkWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
    ui::Application::shared()->networkActivityIndicatorVisible = false;
    resetWebView();
    // The title is asked of the page only now that its document has loaded, and each finished load
    // replaces it.
    navigationItem()->setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
    auto& defaults = fnd::UserDefaults::standard();
    // These are written after every finished load, so a value changed in between lasts only until
    // the next one.
    defaults.setInteger(0, "WebKitCacheModelPreferenceKey");
    defaults.setBool(false, "WebKitDiskImageCacheEnabled");
    defaults.setBool(false, "WebKitOfflineWebApplicationCacheEnabled");
    defaults.synchronize();
}

void ZkWebViewController::webViewDidFailLoadWithError(ui::WebView&, const std::string&) { resetWebView(); }

// The same colour as the tool bar's background in viewDidLoad; change both together.
void ZkWebViewController::colourStatusBar() {
    ui::Application::shared()->statusBarBackgroundColor = ui::Color::rgb(230, 66, 57);
}
