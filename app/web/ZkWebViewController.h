#pragma once
// The application's browser screen: one web view with a start URL, a bottom tool bar (back, forward,
// close, reload, open in the system browser), the page's title in the navigation bar, and an engine that
// may keep nothing between screens (the shared URL cache is emptied on every appearance, disappearance
// and release). Every web screen derives from it. Flags and rootUrl are set before the view loads.
#include <memory>
#include <string>
#include <string_view>

#include "app/VarnelViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

class ZkWebViewController : public VarnelViewController,
                            public ui::WebViewDelegate,
                            public ui::ActionSheetDelegate {
public:
    static constexpr double kToolBarHeight = 44;
    static constexpr double kTransitionSeconds = 0.3;

    ZkWebViewController() = default;
    ~ZkWebViewController() override;
    const char* className() const override { return "ZkWebViewController"; }

    // The bar's and the tool bar's actions and the flag setters, by name.
    static void registerClass();

    // The text percent-escaped with UTF-8 bytes wherever a URL may not hold it as it stands; URL characters
    // ("!*'(@&=+$,/?#" among them) and valid "%XX" escapes stay, so encoding twice changes nothing more.
    static std::string encodeURL(std::string_view text);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // rootUrl (encoded first unless urlNotEncode), then loadUrl(rootUrl).
    void loadUrl();
    void loadUrl(const std::string& url);
    void loadHtml(const std::string& html);
    void closeWebView();
    void lastPageAction();
    void nextPageAction();
    void reloadAction();
    void moreAction();
    void backAction();
    void animationFromLeft(bool fromLeft);
    // Hook for subclasses after a load starts, ends or fails and on memory warnings.
    virtual void resetWebView() {}

    bool webViewShouldStartLoadWithRequest(ui::WebView&, const std::string& url, ui::WebViewNavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void webViewDidFailLoadWithError(ui::WebView&, const std::string& error) override;
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet&, int buttonIndex) override;

    const std::shared_ptr<ui::WebView>& webViewRoot() const { return webViewRoot_; }
    const std::shared_ptr<ui::Toolbar>& toolBar() const { return toolBar_; }

    bool isToolBarShow = false;
    bool hideOpenToSafri = false;
    bool hideNavBar = false;
    bool urlNotEncode = false;
    std::string rootUrl;

protected:
    // The view behind the status bar takes the accent colour (screens without a navigation bar).
    static void colourStatusBar();

private:
    std::shared_ptr<ui::WebView> webViewRoot_;
    std::shared_ptr<ui::Toolbar> toolBar_;
};
