#pragma once
// The news service's lecture page, where points buy lectures. After each finished load the page gets the
// script object `qmpay` (getUserInfo, makeOrder, goScore); a "makeOrder" pays the lecture with
// "PointsExchange", reports the outcome to the news service ("updateInfo") and shows it in a panel over
// the page. The page is served only while it stays on the news service's host.
#include <memory>
#include <optional>
#include <string>

#include "app/road/ReplyCheck.h"
#include "app/web/QmPayScript.h"
#include "app/web/WebBridge.h"
#include "app/web/ZkWebViewController.h"
#include "features/personal/points/PointsRules.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class LectureListViewController : public ZkWebViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kExchange = "PointsExchange";
    static constexpr const char* kMerchantId = "0014000007";
    static constexpr double kUpdateTimeoutSeconds = 60;
    static constexpr double kCloseDelaySeconds = 2.0;
    static constexpr int kLectureInfoTag = 100;
    static constexpr const char* kShortOfPoints = "抱歉您的积分不足，不能兑换课程";
    static const ScriptFunction kScriptFunctions[3];

    const char* className() const override { return "LectureListViewController"; }
    static void registerClass();
    // The lecture page of the news service.
    static std::string lecturePage();

    void viewDidLoad() override;

    void getUserInfo();
    void makeOrder(const fnd::Value& argument);
    void goScore();
    void goHome() { goScore(); }
    // The exchange's reply, with its outcome, goes on to the news service.
    void handleMakeOrder(const fnd::Dictionary& reply, const road::ReplyCheck::Outcome& outcome);
    void handleResult(const std::optional<points::LectureUpdate>& update, const std::string& code);
    void sure() { goScore(); }

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int) override { goScore(); }

    const WebBridge& bridge() const { return *bridge_; }

    std::shared_ptr<ui::View> infoView;
    std::shared_ptr<ui::Label> status, personNo, lectureDate, lectureAddr, lectureName;
    std::shared_ptr<ui::Button> sureButton;

protected:
    void init() override;

private:
    void buildPanel();

    std::unique_ptr<WebBridge> bridge_;
};
