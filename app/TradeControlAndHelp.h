#pragma once
// The server's business switches ("GetDealControlInfo", stored as TradeControlData through
// ModelTradeControl) and help texts ("GetUserInstruction", the cache "HelpInfoList", "HelpInfoListVersion"
// and "HelpInfoListPhone" that GlobalInfo::getHelpInfo reads). The app centre and the personal centre send
// the requests from themselves; the replies go to the handlers below.
#include <optional>

#include "platform/foundation/Value.h"

class VarnelViewController;

class TradeControlAndHelp {
public:
    // "GetUserInstruction" with the stored help version ("0.0.0" when there is none); its texts are stored
    // whatever the reply's code.
    static void updateHelpInfo(VarnelViewController& sender);
    // "GetDealControlInfo"; a refusal keeps the stored switches and shows nothing.
    static void getDealControlInfo(VarnelViewController& sender);

    // The reply entry of both requests: an unusable reply shows "网络错误，请稍后重试"; the two replies go
    // to their handlers. False for a reply of another request, which the caller may handle itself.
    static bool dispatchReply(const std::optional<fnd::Dictionary>& reply);

    // A successful reply replaces the stored switches with its switch entries (every dictionary member
    // that is not one of the envelope's keys); any other code keeps them.
    static void handleGetDealControlInfo(const std::optional<fnd::Dictionary>& reply);
    // Merges the reply's texts into the cache and stores its version (removed when the reply has none) and
    // its non-empty phone. A reply with a malformed part changes nothing and answers false.
    static bool handleGetUserInstruction(const fnd::Dictionary& reply);
};
