/*
 * Stores a table of request switches in the user defaults and answers, by request key, whether a
 * request is switched off. Each question reads the stored table again, so a newly stored table
 * counts from the next question on. Table reads and writes take one shared lock.
 */
#include "protocol/ModelTradeControl.h"

#include <mutex>

#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "protocol/RecordText.h"

namespace {

constexpr const char* kTradeControlData = "TradeControlData";

fnd::RecursiveMutex& classLock() {
    static fnd::RecursiveMutex m;
    return m;
}

}  // namespace

std::string ModelTradeControl::TradeControlKey(std::string_view application, std::string_view productId,
                                               std::string_view merchantId) {
    std::string key;
    // The 6 covers the five characters of ".Req_" and the one of "_", so the appends fit the
    // reserved room.
    key.reserve(application.size() + productId.size() + merchantId.size() + 6);
    key.append(application).append(".Req_").append(productId).append("_").append(merchantId);
    return key;
}

void ModelTradeControl::setModelTradeControlData(const fnd::Dictionary& switches) {
    std::lock_guard lock(classLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(switches), kTradeControlData);
    defaults.synchronize();
}

fnd::Value ModelTradeControl::getModelTradeControlData() {
    std::lock_guard lock(classLock());
    return fnd::UserDefaults::standard().dictionaryForKey(kTradeControlData);
}

fnd::Value ModelTradeControl::getControlDic(std::string_view key) {
    const fnd::Value data = getModelTradeControlData();
    const fnd::Value& entry = data[key];
    return entry.isNull() ? fnd::Value() : entry;
}

// A missing table, entry or status never equals "1", so a request without a switch goes out.
bool ModelTradeControl::switchedOff(std::string_view key) { return recordText(getControlDic(key)["status"]) == "1"; }

bool ModelTradeControl::skipByRequest(std::string_view key) {
    if (!switchedOff(key)) return false;
    const fnd::Value entry = getControlDic(key);
    // A reason that is no text leaves the message empty; the alert still appears.
    auto alert = std::make_shared<ui::AlertView>("友情提示", recordText(entry["reason"]).value_or(""),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"));
    alert->show();
    return true;
}
