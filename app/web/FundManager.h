#pragma once
// The jointly managed assets page: the page sends the application form ("subFqgg"), native code sends
// "CondominiumAssetsApply" and, once the server has assigned the assets batch and the person has confirmed
// its amount, "CondominiumAssets" for that batch at the amount it was applied for. One of the two requests
// is out at a time. The page may also pick a phone number from the contacts. Pages name the handlers
// without their ":".
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/ZkPickContactsInfo.h"
#include "app/web/QmBaseWebViewController.h"

class FundManager : public QmBaseWebViewController {
public:
    static const ScriptFunction kScriptFunctions[4];

    const char* className() const override { return "FundManager"; }
    static void registerClass();

    // The form's "amount" (yuan) in fen, exactly, as decimal text; nothing for an amount that cannot be
    // charged as it stands (no amount, a fraction of a fen, nothing, or beyond an order's amount).
    static std::optional<std::string> amountInFen(const fnd::Value& amount);
    // The number of parts of the auditors text split at ",".
    static std::string weight(const std::string& auditors);

    void viewDidLoad() override;
    void addMyselfJS() override;
    void goHome() override;
    void getMobileNoPRO() { pickAbClick(); }
    void getUserInfo() override;
    void subFqgg(const fnd::Value& form);
    // Asks the person to confirm the amount the batch was applied for, then pays it.
    void confirmPayment(const std::string& batch);
    // Pays the batch at the amount it was applied for, once; a batch this screen did not apply for sends
    // nothing.
    void pay(const std::string& batch);
    void pickAbClick();

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    // The last form an application was sent for.
    const fnd::Dictionary& arguments() const { return arguments_; }

protected:
    void installHandlers(WebBridge& bridge) override;
    bool pageOmitsColons() const override { return true; }
    std::span<const ScriptFunction> scriptFunctions() const override { return kScriptFunctions; }

private:
    fnd::Dictionary arguments_;
    std::map<std::string, int64_t> batches_;  // assets batch number -> the fen it was applied for, until paid
    std::shared_ptr<ZkPickContactsInfo> picker_;
};
