#pragma once
// A small hybrid web container: a screen with a web view whose pages call native plug-ins. The settings
// ("web.hybrid.plugins.<service>") map each service name a page uses to a plug-in class registered with
// fnd::Registry; a plug-in is created on its first call and initialised once. A page calls
//   hybrid.exec(service, action, arguments, callbackId)
// which the container's injected script sends as a frame load of "hybridexec://?json=" + the JSON of
// {"service", "action", "arguments", "callbackId"}; the action reaches the plug-in's registered method
// "<action>:" with the command. Results go back to the page as
//   hybrid.callbackFromNative('<callbackId>', <true for OK>, '<message JSON>');
// Only the start page's site (https, its host and port) reaches the plug-ins, from the page's main frame, and
// results are evaluated only while such a page is shown.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/VarnelViewController.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/WebView.h"

class HybridContainerViewController;

// One call from the page: its arguments and the page-side callback to answer.
class HybridCommand : public fnd::Object {
public:
    HybridCommand(fnd::Array arguments, std::string callbackId, std::string service, std::string action)
        : arguments(std::move(arguments)), callbackId(std::move(callbackId)), service(std::move(service)),
          action(std::move(action)) {}
    // The argument at the index, nil when there is none.
    const fnd::Value& argumentAtIndex(size_t index) const;

    const fnd::Array arguments;
    const std::string callbackId;
    const std::string service;
    const std::string action;
};

// A plug-in's answer: OK or error, with a dictionary or a text.
struct HybridResult {
    bool ok = false;
    fnd::Value message;
    static HybridResult success(fnd::Value message) { return {true, std::move(message)}; }
    static HybridResult error(fnd::Value message) { return {false, std::move(message)}; }
    // The script that hands the result to the page's callback.
    std::string script(std::string_view callbackId) const;
};

class HybridContainerPlugin : public fnd::Object {
public:
    // Run once, when the container creates the plug-in.
    virtual void pluginInitialize() {}
    // Answers the page's callback (main thread).
    void sendPluginResult(const HybridResult& result, const std::string& callbackId);
    // Runs the job on a background queue; it must not touch the user interface.
    static void runInBackground(std::function<void()> job);
    // Evaluates the script in the container's page (main thread); nothing once the container is gone.
    void evaluateScript(const std::string& script);

    std::shared_ptr<HybridContainerViewController> container() const { return container_.lock(); }
    std::weak_ptr<HybridContainerPlugin> weakPlugin() { return weakSelf<HybridContainerPlugin>(); }

private:
    friend class HybridContainerViewController;
    std::weak_ptr<HybridContainerViewController> container_;
};

class HybridContainerViewController : public VarnelViewController, public ui::WebViewDelegate {
public:
    static constexpr std::string_view kScheme = "hybridexec";
    static constexpr std::string_view kMarker = "hybridexec://?json=";
    // Text that the container's injected script contains.
    static constexpr std::string_view kDefinition = "var hybrid={";

    const char* className() const override { return "HybridContainerViewController"; }

    void viewDidLoad() override;

    // The start page ("web.hybrid.startPage"); the container loads it when its view loads.
    static std::string startPage();
    // The plug-in serving the service: created and initialised on first use; nothing when the
    // configuration names no class for it or the class is not a plug-in.
    std::shared_ptr<HybridContainerPlugin> pluginForService(const std::string& service);
    // What the page's hybrid.exec does: false when the container's script has not run in the page.
    bool pageExec(const std::string& service, const std::string& action, const fnd::Array& arguments,
                  const std::string& callbackId);

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    // Whether the page shown is on the start page's site.
    bool showsStartSite() const;

    bool webViewShouldStartLoadWithRequest(ui::WebView&, const std::string& url, ui::WebViewNavigationType) override;
    void webViewDidFinishLoad(ui::WebView&) override;

private:
    void dispatch(const std::string& url);

    std::shared_ptr<ui::WebView> webView_;
    std::map<std::string, std::shared_ptr<HybridContainerPlugin>, std::less<>> plugins_;
};
