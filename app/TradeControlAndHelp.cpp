/*
 * Requests the help texts and the business switches, and turns their replies into stored data.
 * Replies reach the two handlers either from the callbacks given to road::send or through
 * dispatchReply, which picks the handler by the reply's "application". The handlers store
 * differently: switches are replaced as a set, while help texts are merged into those already
 * cached. The help version saved from one reply is what the next updateHelpInfo sends.
 */
#include "app/TradeControlAndHelp.h"

#include <array>
#include <string_view>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/RecordText.h"

namespace {

// This name and the next are both sent as the request and compared with the reply's "application"
// in dispatchReply.
constexpr const char* kGetUserInstruction = "GetUserInstruction";
constexpr const char* kGetDealControlInfo = "GetDealControlInfo";
constexpr const char* kHelpInfoList = "HelpInfoList";
constexpr const char* kHelpInfoListVersion = "HelpInfoListVersion";
constexpr const char* kHelpInfoListPhone = "HelpInfoListPhone";
constexpr const char* kNetworkError = "网络错误，请稍后重试";

// The reply's envelope keys, which are no switches.
constexpr std::array<std::string_view, 15> kEnvelopeKeys = {
    "data",      "appUser",  "application", "clientType", "dataType",  "mobileNo",  "mobileSerialNum", "osType",
    "respCode",  "respDesc", "sign",        "transDate",  "transLogNo", "transTime", "version"};

bool isEnvelopeKey(std::string_view key) {
    for (auto k : kEnvelopeKeys)
        if (k == key) return true;
    return false;
}

// An optional text of the reply: absent or null is no text; a text or number is read as text; anything
// else makes the reply malformed.
bool optionalText(const fnd::Value& value, std::optional<std::string>& out) {
    // out is left as it was, so the caller must pass an empty optional to tell an absent value
    // from a read one.
    if (value.isNilOrNull()) return true;
    out = recordText(value);
    return out.has_value();
}

}  // namespace

void TradeControlAndHelp::updateHelpInfo(VarnelViewController& sender) {
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(kHelpInfoListVersion);
    // A stored value that is missing, empty or not a text is sent as "0.0.0".
    const std::string version = stored.isText() && !stored.text()->empty() ? *stored.text() : "0.0.0";
    road::send(sender,
               road::Request(kGetUserInstruction, fnd::Dictionary{{"instrVersion", version}})
                   .unswitched()
                   .check(road::ReplyCheck(kGetUserInstruction).respCode({}).ignoreOtherRequests()),
               road::OnPayload([](const fnd::Value& reply) { handleGetUserInstruction(*reply.dictionary()); }));
}

void TradeControlAndHelp::getDealControlInfo(VarnelViewController& sender) {
    road::send(sender,
               road::Request(kGetDealControlInfo)
                   .unswitched()
                   .check(road::ReplyCheck(kGetDealControlInfo)
                              .ignoreOtherRequests()
                              .sink({road::ReplyCheck::Layer::RespCode}, road::silent())),
               road::OnPayload([](const fnd::Value& reply) { handleGetDealControlInfo(*reply.dictionary()); }));
}

bool TradeControlAndHelp::dispatchReply(const std::optional<fnd::Dictionary>& reply) {
    // True means the reply has been dealt with, which includes the error shown here.
    if (!reply) {
        GlobalInfo::showErrorMsg(kNetworkError);
        return true;
    }
    // A reply whose "application" cannot be read as text equals neither name and falls through to
    // false.
    const auto application = recordText((*reply)["application"]);
    if (application == kGetUserInstruction) {
        // The handler's own result is dropped: a malformed help reply still counts as handled.
        handleGetUserInstruction(*reply);
        return true;
    }
    if (application == kGetDealControlInfo) {
        handleGetDealControlInfo(reply);
        return true;
    }
    return false;
}

void TradeControlAndHelp::handleGetDealControlInfo(const std::optional<fnd::Dictionary>& reply) {
    if (!reply) {
        GlobalInfo::showErrorMsg(kNetworkError);
        return;
    }
    // Only an accepted reply carries switches (the caller matched its name).
    if (!road::ReplyCheck({}).evaluate(reply).passed()) return;
    fnd::Dictionary switches;
    for (const auto& [key, value] : *reply) {
        // Both tests are needed: an envelope key such as "data" may itself hold a dictionary, and
        // a member that is plain text is no switch whatever its key.
        if (!isEnvelopeKey(key) && value.isDictionary()) switches.set(key, value);
    }
    // The set is built afresh from this reply, so a switch the reply leaves out is not carried
    // over from the earlier ones.
    ModelTradeControl::setModelTradeControlData(switches);
}

bool TradeControlAndHelp::handleGetUserInstruction(const fnd::Dictionary& reply) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value stored = defaults.objectForKey(kHelpInfoList);
    // Works on a copy, so returning false further down leaves the cache untouched. With A and B
    // cached, a reply carrying B and C yields A, the new B and C; a code repeated within the reply
    // keeps its last text.
    fnd::Dictionary texts = stored.isDictionary() ? *stored.dictionary() : fnd::Dictionary();

    // Everything is checked before anything is stored.
    const fnd::Value& list = reply["resultBean"];
    // An absent or null list is no error: the cached texts stay, and the summary is still
    // processed.
    if (!list.isNilOrNull()) {
        const fnd::Array* entries = list.array();
        if (!entries) return false;
        for (const fnd::Value& entry : *entries) {
            const auto code = recordText(entry["instrCode"]);
            const auto content = recordText(entry["instrContent"]);
            if (!entry.isDictionary() || !code || !content) return false;
            texts.set(*code, fnd::Value(*content));
        }
    }
    std::optional<std::string> version, phone;
    const fnd::Value& summary = reply["summary"];
    if (!summary.isNilOrNull()) {
        if (!summary.isDictionary()) return false;
        if (!optionalText(summary["version"], version) || !optionalText(summary["appPhone"], phone)) return false;
    }

    defaults.setObject(fnd::Value(texts), kHelpInfoList);
    if (version) {
        defaults.setObject(fnd::Value(*version), kHelpInfoListVersion);
    } else {
        // Without a stored version the next updateHelpInfo asks with "0.0.0" again.
        defaults.removeObjectForKey(kHelpInfoListVersion);
    }
    // Unlike the version, a phone that is absent or empty leaves the stored one in place.
    if (phone && !phone->empty()) defaults.setObject(fnd::Value(*phone), kHelpInfoListPhone);
    defaults.synchronize();
    return true;
}
