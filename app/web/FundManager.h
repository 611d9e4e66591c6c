#pragma once
// The jointly managed assets page: the page sends the application form ("subFqgg"), native code sends
// "CondominiumAssetsApply" and, once the server has assigned the assets batch, "CondominiumAssets". The
// page may also pick a phone number from the contacts. Pages name the handlers without their ":".
#include <memory>
#include <string>

#include "common/ZkPickContactsInfo.h"
#include "app/web/QmBaseWebViewController.h"

class FundManager : public QmBaseWebViewController {
public:
    static const ScriptFunction kScriptFunctions[4];

    const char* className() const override { return "FundManager"; }
    static void registerClass();

    // The form's "amount" in fen: the whole yuan (fractions dropped) times 100, as decimal text; "0" for a
    // non-number or an amount too large to be one.
    static std::string amountInFen(const fnd::Value& amount);
    // The number of parts of the auditors text split at ",".
    static std::string weight(const std::string& auditors);

    void viewDidLoad() override;
    void addMyselfJS() override;
    void goHome() override;
    void getMobileNoPRO() { pickAbClick(); }
    void getUserInfo() override;
    void subFqgg(const fnd::Value& form);
    void pay(const fnd::Dictionary& reply);
    void pickAbClick();

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;

    const fnd::Dictionary& arguments() const { return arguments_; }

protected:
    void installHandlers(WebBridge& bridge) override;
    bool pageOmitsColons() const override { return true; }
    std::span<const ScriptFunction> scriptFunctions() const override { return kScriptFunctions; }

private:
    fnd::Dictionary arguments_;
    std::shared_ptr<ZkPickContactsInfo> picker_;
};
