/*
 * Runs the partner's web page and carries its script calls to native code and back. A call arrives
 * as a page load, which the bridge filters and hands to getUserInfo, makeFilmOrder or goHome. An
 * order becomes a payment form, and its approval travels as a notification to movieOrderSucceed,
 * which returns to this screen and answers the page. The bridge is made in init and used without a
 * null check afterwards, so init must come before any load.
 */
#include "features/life/MovieViewController/MovieViewController.h"

#include "app/web/WebBridgeMessage.h"
#include "app/web/WebSettings.h"
#include "features/life/WebViewController/PageOrder.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

// The second string of each row is the name under which init registers the handler, so both places
// change together. The row count is also fixed as 3 in the class declaration.
const ScriptFunction MovieViewController::kScriptFunctions[3] = {
    {"getUserInfo", "getUserInfo", ScriptFunction::Argument::None},
    {"makeFilmOrder", "makeFilmOrder:", ScriptFunction::Argument::Spliced},
    {"goHome", "goHome", ScriptFunction::Argument::None},
};

namespace {
std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }
}  // namespace

void MovieViewController::registerClass() { fnd::Registry::define<MovieViewController>("MovieViewController"); }

void MovieViewController::init() {
    ZkWebViewController::init();
    bridge_ = std::make_unique<WebBridge>(className());
    // The bridge belongs to this screen, so its handlers take a weak reference; a strong one would
    // make a cycle and the destructor would never run.
    auto weak = weakSelf<MovieViewController>();
    bridge_->handle("getUserInfo", weak, &MovieViewController::getUserInfo);
    bridge_->handle("makeFilmOrder:", weak, &MovieViewController::makeFilmOrder);
    bridge_->handle("goHome", weak, &MovieViewController::goHome);
    fnd::NotificationCenter::defaultCenter().addObserver(this, kOrderSucceed, nullptr, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->movieOrderSucceed();
    });
}

// The observer was added with this as its key, so the same pointer takes it out again.
MovieViewController::~MovieViewController() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

void MovieViewController::movieOrderSucceed() {
    auto navigation = navigationController();
    // Pops only when another screen lies on top: with home, movie, payment on the stack, payment
    // goes. If the movie page is already on top, only the answer is sent.
    if (navigation && navigation->topViewController().get() != this) {
        navigation->popToViewController(sharedSelf<ui::ViewController>(), true);
    }
    if (webViewRoot()) {
        bridge_->answer(*webViewRoot(), rootUrl, kAnswerOrder,
                        pageorder::payAnswer(true, ModelQmOrder::shareModelOrder()->orderDesc));
    }
}

// A payment that didn't succeed posts nothing, so the page gets no makeOrderBack answer from here.
void MovieViewController::orderPaySucceed(bool success) {
    if (success) fnd::NotificationCenter::defaultCenter().post(kOrderSucceed);
}

void MovieViewController::viewDidLoad() {
    // The flags and rootUrl are set ahead of the base viewDidLoad so that they are in place when
    // it runs.
    hideNavBar = true;
    isToolBarShow = true;
    hideOpenToSafri = true;
    rootUrl = web::setting("web.movie.startUrl");
    ZkWebViewController::viewDidLoad();
}

void MovieViewController::addMyselfJS() {
    if (webViewRoot()) webViewRoot()->stringByEvaluatingJavaScriptFromString(QmPayScript::injectionScript(kScriptFunctions));
}

void MovieViewController::getUserInfo() {
    if (webViewRoot()) bridge_->answer(*webViewRoot(), rootUrl, kAnswerUser, pageorder::userInfoAnswer(mobileNo()));
}

void MovieViewController::makeFilmOrder(const fnd::Value& order) {
    std::string refusal;
    auto form = pageorder::orderForm(order, pageorder::kMovieShop, mobileNo(), pageorder::maxFen(), &refusal);
    if (!form) {
        // The user sees a message only if orderForm supplied a reason; the log line is written
        // either way.
        if (!refusal.empty()) showErrorMsg(refusal);
        fnd::Log::info("web", "a movie order was refused");
        return;
    }
    form->viewController = sharedSelf<ui::ViewController>();
    // The form's outcome may be called after this screen has gone; the weak reference then lets
    // the result drop.
    form->outcome = [weak = weakSelf<MovieViewController>()](bool success) {
        if (auto self = weak.lock()) self->orderPaySucceed(success);
    };
    road::pay(*this, *form);
}

void MovieViewController::goHome() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

bool MovieViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                             ui::WebViewNavigationType) {
    return bridge_->shouldStartLoad(url, webView, rootUrl);
}

// Each new document starts with fresh script globals, so the object is injected at the start for
// early calls and again at the finish, in case the first injection ran in the page being left.
void MovieViewController::webViewDidStartLoad(ui::WebView&) { addMyselfJS(); }

void MovieViewController::webViewDidFinishLoad(ui::WebView& webView) {
    ZkWebViewController::webViewDidFinishLoad(webView);
    addMyselfJS();
}
