/*
 * Carries calls from a page's script to native plug-in objects and brings their results back. A
 * finished load injects the script object; its exec loads a hidden frame, which
 * webViewShouldStartLoadWithRequest stops and hands to dispatch, and dispatch finds the plug-in
 * and calls its method through the registry. Results return through evaluateScript. Both
 * directions compare the page shown with the start page's site at that moment, and plug-ins stay
 * cached by service name.
 */
#include "app/web/HybridContainer.h"

#include "app/web/WebBridge.h"
#include "app/web/WebBridgeMessage.h"
#include "app/web/WebSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"

// The shared nil lets a reference be returned for a missing index; a reference to a real argument
// is valid only as long as the command.
const fnd::Value& HybridCommand::argumentAtIndex(size_t index) const {
    static const fnd::Value kNil;
    return index < arguments.size() ? arguments[index] : kNil;
}

// The message is wrapped in a one-element array, so that a bare text or nil still makes a JSON
// array; the page's script takes element 0. The message "Error" is written as ["Error"] and then
// escaped for the quoted script string.
std::string HybridResult::script(std::string_view callbackId) const {
    return "hybrid.callbackFromNative('" + WebBridgeMessage::escapeForScriptString(callbackId) + "'," +
           (ok ? "true" : "false") + ",'" +
           WebBridgeMessage::escapeForScriptString(fnd::Json::write(fnd::Value(fnd::Array{message}))) + "');";
}

void HybridContainerPlugin::sendPluginResult(const HybridResult& result, const std::string& callbackId) {
    evaluateScript(result.script(callbackId));
}

void HybridContainerPlugin::runInBackground(std::function<void()> job) {
    fnd::DispatchQueue::global().async(std::move(job));
}

void HybridContainerPlugin::evaluateScript(const std::string& script) {
    auto screen = container();
    if (!screen || !screen->webView()) return;
    // Tested when the result arrives, not when the call was made, since the page may have moved on
    // in between.
    if (!screen->showsStartSite()) {
        fnd::Log::info("web", "a plug-in's result is not given to a page of another site");
        return;
    }
    screen->webView()->stringByEvaluatingJavaScriptFromString(script);
}

std::string HybridContainerViewController::startPage() { return web::setting("web.hybrid.startPage"); }

void HybridContainerViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    webView_ = ui::makeView<ui::WebView>(view()->bounds());
    webView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Set before loadRequest, so that the delegate is in place for the first load.
    webView_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(sharedSelf()));
    view()->addSubview(webView_);
    webView_->loadRequest(startPage());
}

std::shared_ptr<HybridContainerPlugin> HybridContainerViewController::pluginForService(const std::string& service) {
    if (auto it = plugins_.find(service); it != plugins_.end()) return it->second;
    // A dot would let a service name reach a deeper settings key: "a.b" would read
    // "web.hybrid.plugins.a.b".
    if (service.empty() || service.find('.') != std::string::npos) return nullptr;
    const std::string className = web::setting("web.hybrid.plugins." + service);
    if (className.empty()) return nullptr;
    auto plugin = std::dynamic_pointer_cast<HybridContainerPlugin>(fnd::Registry::create(className));
    if (!plugin) return nullptr;
    // The container link and the cache entry come before pluginInitialize, so that it can use
    // container() and a lookup made from it finds this same object. Failed lookups are not cached
    // and are tried again on the next call.
    plugin->container_ = weakSelf<HybridContainerViewController>();
    plugins_[service] = plugin;
    plugin->pluginInitialize();
    return plugin;
}

bool HybridContainerViewController::pageExec(const std::string& service, const std::string& action,
                                             const fnd::Array& arguments, const std::string& callbackId) {
    if (!webView_) return false;
    // These four keys must match those the injected exec writes and dispatch reads.
    const fnd::Value call{{"service", service}, {"action", action}, {"arguments", fnd::Value(arguments)},
                          {"callbackId", callbackId}};
    return webView_->pageLoadsFrame(kDefinition, std::string(kMarker) + fnd::Json::write(call));
}

bool HybridContainerViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                                      ui::WebViewNavigationType) {
    const size_t colon = url.find(':');
    // Other schemes load normally. A load with the container's scheme is stopped even when the
    // call is refused, since it is a message and not a page.
    if (colon == std::string::npos || std::string_view(url).substr(0, colon) != kScheme) return true;
    if (webView.loadSource().mainFrame && showsStartSite()) {
        dispatch(url);
    } else {
        fnd::Log::info("web", "a plug-in call from a frame or another site is ignored");
    }
    return false;
}

bool HybridContainerViewController::showsStartSite() const {
    if (!webView_) return false;
    const std::string site = WebBridge::secureSite(webView_->currentURL());
    // Without the empty test, two addresses that both give no secure site would count as equal.
    return !site.empty() && site == WebBridge::secureSite(startPage());
}

// A malformed call is dropped without an answer to the page. The action "getInfo" becomes the
// selector "getInfo:"; the plug-in is looked up first, so an unknown action can still create it.
void HybridContainerViewController::dispatch(const std::string& url) {
    if (!url.starts_with(kMarker)) return;
    auto text = fnd::text::percentDecode(std::string_view(url).substr(kMarker.size()));
    if (!text) return;
    auto call = fnd::Json::read(*text);
    if (!call || !call->isDictionary()) return;
    const fnd::Value& service = (*call)["service"];
    const fnd::Value& action = (*call)["action"];
    const fnd::Array* arguments = (*call)["arguments"].array();
    if (!service.isText() || !action.isText() || !arguments) return;
    auto plugin = pluginForService(service.stringValue());
    const std::string selector = action.stringValue() + ":";
    if (!plugin || !fnd::Registry::responds(*plugin, selector)) {
        fnd::Log::debug("web", "no plug-in method for a page call");
        return;
    }
    // The command gets its own copy of the arguments, so a plug-in may keep it after the parsed
    // call is gone.
    auto command = fnd::make<HybridCommand>(*arguments, (*call)["callbackId"].stringValue(), service.stringValue(),
                                            action.stringValue());
    fnd::Registry::call(*plugin, selector, {fnd::Value(std::shared_ptr<fnd::Object>(command))});
}

void HybridContainerViewController::webViewDidFinishLoad(ui::WebView& webView) {
    // The text must start with kDefinition and close the object it opens. Each run replaces hybrid
    // and empties its callbacks, so pages have to register theirs afterwards. A result whose
    // callback id has no entry is ignored.
    webView.stringByEvaluatingJavaScriptFromString(
        std::string(kDefinition) +
        "exec:function(s,a,g,c){var f=document.createElement('iframe');f.style.display='none';"
        "f.src='" + std::string(kMarker) + "'+JSON.stringify({service:s,action:a,arguments:g,callbackId:c});"
        "document.body.appendChild(f);f.parentNode.removeChild(f);},"
        "callbacks:{},callbackFromNative:function(c,ok,m){var f=hybrid.callbacks[c];"
        "if(f){(ok?f.success:f.fail)(JSON.parse(m)[0]);}}};");
}
