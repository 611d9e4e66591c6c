#pragma once
// The server's business switches: the stored "TradeControlData" dictionary (request key -> entry with
// "status" and "reason") and the one question every screen asks before it sends a request. A key names a
// request and a business: "<application>.Req_<productId>_<merchantId>", with the code of ten ones for a
// request that belongs to no business.
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ModelTradeControl {
public:
    static constexpr std::string_view kNoBusinessCode = "1111111111";

    // The key of a request for a product and merchant code pair; without codes, its no-business key.
    static std::string TradeControlKey(std::string_view application, std::string_view productId = kNoBusinessCode,
                                       std::string_view merchantId = kNoBusinessCode);

    // Replaces the stored switches whole and writes the user defaults at once.
    static void setModelTradeControlData(const fnd::Dictionary& switches);
    // The stored switches, or nil when none were ever stored.
    static fnd::Value getModelTradeControlData();
    // The entry of the key; nil when there is none or it is null.
    static fnd::Value getControlDic(std::string_view key);
    // True when the key's entry has the status "1": the server's reason is then shown in an alert
    // ("友情提示") and the caller sends nothing. False, silently, in every other case.
    static bool skipByRequest(std::string_view key);
    // Whether the key is switched off, showing nothing.
    static bool switchedOff(std::string_view key);
};
