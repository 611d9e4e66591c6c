/*
 * Asks the server for its newest version, compares it with the installed one and ends in either a
 * message or an update prompt. startCheck() sends the request, the reply goes through decide(),
 * which touches no state, and apply() acts on the decision. The object holds itself alive from
 * sending until an outcome, a failure or a tap on the prompt; retained_ makes sure that hold is
 * released once.
 */
#include "protocol/ZkVersionCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/MsgHelp.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/VersionText.h"
#include "platform/ui/Application.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/PyConn.h"

namespace {

constexpr const char* kRequestName = "ClientUpdate2";

// Null for anything but a text, so callers treat a missing field and one of the wrong type alike.
const std::string* textOf(const fnd::Value& value) { return value.isText() ? value.text() : nullptr; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool ZkVersionCheck::ordersAfter(std::string_view server, std::string_view installed) {
    return fnd::compareVersions(server, installed) > 0;
}

bool ZkVersionCheck::isWebURL(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            if (lower(url[i]) != scheme[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

ZkVersionCheck::Decision ZkVersionCheck::decide(const std::optional<fnd::Dictionary>& reply,
                                                std::string_view installedVersion) {
    if (!reply) return {kNetworkError, std::nullopt};
    const std::string* application = textOf((*reply)["application"]);
    if (application && (*application == kRequestName || *application == "ClientUpdate")) {
        return decideClientUpdate2(*reply, installedVersion);
    }
    // A reply for another application name carries no version to compare, so its description
    // becomes the outcome, or an empty text if it has none.
    const std::string* respDesc = textOf((*reply)["respDesc"]);
    return {respDesc ? *respDesc : std::string(), std::nullopt};
}

ZkVersionCheck::Decision ZkVersionCheck::decideClientUpdate2(const fnd::Dictionary& reply,
                                                             std::string_view installedVersion) {
    const fnd::Value& summary = reply["summary"];
    const std::string* version = summary.isDictionary() ? textOf(summary["version"]) : nullptr;
    // A missing version, an equal one and an older one all end here, so a malformed summary never
    // raises a prompt.
    if (!version || !ordersAfter(*version, installedVersion)) return {kUpToDate, std::nullopt};

    Prompt prompt;
    const std::string* must = textOf(summary["must"]);
    // Only the exact text "y" makes the update compulsory; "Y" or a missing field leaves it
    // optional.
    prompt.compulsory = must && *must == "y";
    if (const std::string* url = textOf(summary["updateUrl"])) prompt.updateUrl = *url;
    prompt.message = kNotesHeader;
    if (const fnd::Array* notes = reply["resultBean"].array()) {
        for (const fnd::Value& note : *notes) {
            // Malformed notes are skipped one by one; with no usable note the message is the
            // header alone.
            if (!note.isDictionary()) continue;
            if (const std::string* line = textOf(note["updateContent"])) prompt.message += "\n" + *line;
        }
    }
    return {std::nullopt, std::move(prompt)};
}

void ZkVersionCheck::startCheck(bool showMessages, Completion versionCheckComplete) {
    // Leaves before the completion is stored and the hold is taken, so there is nothing to undo.
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kRequestName))) return;
    versionCheckComplete_ = std::move(versionCheckComplete);
    showMsg = showMessages;
    // The caller keeps no reference, so without this the checker could be gone before its reply
    // comes.
    retainUntilDone();
    retained_ = true;
    std::optional<PyConn::Refusal> refused;
    PyConn::Delivery delivery;
    // Writes to a local by reference, so it relies on the refusal being reported during the
    // AsyncRequest call; the result is read right after it.
    delivery.refused = [&refused](const PyConn::Refusal& refusal) { refused = refusal; };
    auto request = PyConn::AsyncRequest(sharedSelf<fnd::Object>(), AppDelegateServices::apiURLString(),
                                        fnd::Dictionary{{"application", kRequestName}, {"token", "0000"}},
                                        std::move(delivery));
    if (request) return;
    // Nothing was sent and no refusal was given, so it is reported like a network error.
    if (!refused) return finish(kNetworkError);
    // The request client refused to write it: the person who asked reads which field refused it; a check nobody
    // asked for (at the login screen) is logged.
    const std::string text = PyConn::refusalText(*refused);
    if (showMsg) {
        MsgHelp::alertTitle("提示", text);
    } else {
        fnd::Log::warning("ZkVersionCheck", std::string("request \"") + kRequestName + "\" refused and not sent: " + text);
    }
    // Does what finish() does but without its HUD message, as the alert or the log has already
    // carried the text.
    checkComplete(text);
    if (std::exchange(retained_, false)) workDone();
}

void ZkVersionCheck::checkComplete(const std::string& text) {
    // Moved out before the call, so a completion that comes back into this object finds none
    // stored and cannot run twice.
    Completion completion = std::move(versionCheckComplete_);
    versionCheckComplete_ = nullptr;
    if (completion) completion(text);
}

void ZkVersionCheck::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    apply(decide(PyConn::parseRequest(*request), fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue()));
}

void ZkVersionCheck::requestFailed(const std::shared_ptr<net::HttpRequest>&) {
    // Dropped without being called, and no message is shown here.
    versionCheckComplete_ = nullptr;
    // The exchange clears the flag as it reads it, so workDone() answers one retain and a second
    // ending does nothing.
    if (std::exchange(retained_, false)) workDone();
}

void ZkVersionCheck::handleClientUpdate2(const fnd::Dictionary& reply) {
    apply(decideClientUpdate2(reply, fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue()));
}

void ZkVersionCheck::apply(const Decision& decision) {
    if (!decision.prompt) {
        finish(decision.outcome.value_or(std::string()));
        return;
    }
    versionUrl = decision.prompt->updateUrl;
    std::optional<std::string> cancel;
    // A compulsory update gets no cancel title, which leaves the update button as the only one.
    if (!decision.prompt->compulsory) cancel = kLater;
    // The alert holds its delegate weakly; the checker's own hold is what keeps it there for the
    // tap, so it is not released here.
    auto alert = fnd::make<ui::AlertView>(kPromptTitle, decision.prompt->message,
                                          std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ZkVersionCheck>()), cancel,
                                          std::vector<std::string>{kUpdateNow});
    alert->setBodyTextAlignment(ui::TextAlignment::Left);
    alert->show();
}

void ZkVersionCheck::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Compared by title, because the button's index may differ with and without a cancel button.
    // An empty or non-web address opens nothing.
    if (alert.buttonTitleAtIndex(buttonIndex) == kUpdateNow && isWebURL(versionUrl)) {
        ui::Application::shared()->openURL(versionUrl);
    }
    // Runs whichever button was tapped, so the completion receives the address even after "以后再说".
    checkComplete(versionUrl);
    if (std::exchange(retained_, false)) workDone();
}

void ZkVersionCheck::finish(const std::string& text) {
    if (showMsg) MsgHelp::defaultMsgHelp()->showHUDmessage(text);
    // The completion runs before the hold is released, since workDone() may let go of the last
    // reference to this object.
    checkComplete(text);
    if (std::exchange(retained_, false)) workDone();
}
