#pragma once
// The wealth-product site: hands the logged-in user to the site with a daily hash, answers the site's
// questions about the user, and sells the site's products through the application's payment flow. Its
// script object adds getSeriorUserInfo and getUserLoginStatus; every finished load answers the user.
// The site's addresses and its secret are settings ("web.fundelo.*").
#include <optional>
#include <string>

#include "app/road/OrderForm.h"
#include "app/web/QmBaseWebViewController.h"
#include "platform/ui/AlertView.h"

class Fundelo : public QmBaseWebViewController, public ui::AlertViewDelegate {
public:
    static const ScriptFunction kScriptFunctions[6];

    const char* className() const override { return "Fundelo"; }
    static void registerClass();

    // The date the hashes use: today in China time, "yyyyMMdd".
    static std::string hashDate();
    // md5(mobile + date + secret) and md5(md5(mobile "+" date "+" secret)).
    static std::string loginSign(const std::string& mobileNo);
    static std::string userHash(const std::string& mobileNo);
    // The site's "amt" in fen, exactly; nothing for an amount that cannot be charged as it stands (no
    // amount, a fraction of a fen, nothing, or beyond an order's 32-bit amount).
    static std::optional<int32_t> amountInFen(const fnd::Value& amt);
    // The order of a product the site hands over ("amt", "productNo", "orderId", "appuser"), for the user,
    // of the amount read from "amt".
    static road::OrderForm productOrder(const fnd::Value& order, const std::string& mobileNo, int32_t amount);
    // The hand-over address: the URL, "?" or "&" as the URL has no query or has one, "_qm_login=" and the
    // JSON text escaped as a query value.
    static std::string loginStatusURL(const std::string& url, const std::string& json);

    void viewDidLoad() override;
    void userInfoBack() override;
    void makeOrder(const fnd::Value& order) override;
    void orderPaySucceed(bool success) override;
    void addMyselfJS() override;
    void getSeriorUserInfo();
    void getUserLoginStatus(const fnd::Value& url);
    void loadLoginStatus(const std::string& url);

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

protected:
    void installHandlers(WebBridge& bridge) override;
    std::span<const ScriptFunction> scriptFunctions() const override { return kScriptFunctions; }
};
