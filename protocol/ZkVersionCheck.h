#pragma once
// The update check ("ClientUpdate2"): asks the server for the newest version and, when it orders after
// the installed one, shows the update prompt with the release notes; "马上更新" opens the download address.
// A caller creates one checker per check and keeps no reference: the checker keeps itself alive until its
// completion has run, or until its request has failed (the completion is then never called).
//
//   fnd::make<ZkVersionCheck>()->startCheck(true, [](const std::string&) {});
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"

class ZkVersionCheck : public fnd::Object, public net::HttpRequestDelegate, public ui::AlertViewDelegate {
public:
    using Completion = std::function<void(const std::string&)>;

    static constexpr const char* kNetworkError = "网络错误，请稍后重试";
    static constexpr const char* kUpToDate = "当前已是最新版本!";
    static constexpr const char* kPromptTitle = "已发现新版本，请更新";
    static constexpr const char* kNotesHeader = "更新说明";
    static constexpr const char* kLater = "以后再说";
    static constexpr const char* kUpdateNow = "马上更新";

    // The update prompt's contents.
    struct Prompt {
        std::string message;  // "更新说明" and one line per release note, joined with "\n"
        bool compulsory = false;
        std::string updateUrl;
        friend bool operator==(const Prompt&, const Prompt&) = default;
    };
    // What a reply leads to: an outcome text (shown when messages are on, then the completion), or a prompt.
    struct Decision {
        std::optional<std::string> outcome;
        std::optional<Prompt> prompt;
    };

    // The decision for a parsed reply (nothing: unreadable) and the installed version text.
    static Decision decide(const std::optional<fnd::Dictionary>& reply, std::string_view installedVersion);
    // The decision of a "ClientUpdate2" reply: an update is offered only when the server's version orders
    // after the installed one, dotted part by part as numbers ("2.0.10" after "2.0.9").
    static Decision decideClientUpdate2(const fnd::Dictionary& reply, std::string_view installedVersion);
    static bool ordersAfter(std::string_view server, std::string_view installed);
    // Only web addresses leave the application: a server's address on one of the application's own schemes
    // would come back to it as an incoming URL.
    static bool isWebURL(std::string_view url);

    // Posts the request unless the server switched it off (its alert is then on screen, and the completion
    // is never called). A request the client refuses to write goes nowhere: with `showMsg` (the person asked) an
    // alert "提示" names the field that refused it, else it is logged; the completion hears that text.
    void startCheck(bool showMsg, Completion versionCheckComplete);
    // Calls the stored completion with the text, once, and drops it.
    void checkComplete(const std::string& text);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;
    void handleClientUpdate2(const fnd::Dictionary& reply);
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    bool showMsg = false;
    std::string versionUrl;

private:
    void apply(const Decision& decision);
    // Shows the outcome when messages are on, calls the completion and lets the checker go.
    void finish(const std::string& text);

    Completion versionCheckComplete_;
    bool retained_ = false;
};
