// A property list of any shape as the records the application keeps in its preferences between runs (the
// user information, the business switches, the bank, province and help-text lists, the last account and the
// first-run marks) through the readers that answer from them: the login state and status texts, the switch
// asked before every request (with its alert), the bank names and the cities of a province.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace {

struct Harness {
    fnd::World world;
    Harness() { fuzz_sandbox::useOwnSandbox("protocol_kept_records_fuzz"); }
};

// The keys a list of records is looked up by, as a screen takes them from the same records.
std::vector<std::string> textsAt(const fnd::Value& list, const char* key) {
    std::vector<std::string> out;
    if (const fnd::Array* records = list.array()) {
        for (const fnd::Value& record : *records) out.push_back(record[key].stringValue());
    }
    return out;
}

void readSwitches() {
    const fnd::Value switches = ModelTradeControl::getModelTradeControlData();
    std::vector<std::string> keys{ModelTradeControl::TradeControlKey("UserLogin"),
                                  ModelTradeControl::TradeControlKey("RequestOrder", "0000000001", "0002000002")};
    if (const fnd::Dictionary* entries = switches.dictionary()) {
        for (const auto& [key, entry] : *entries) keys.push_back(key);
    }
    for (const std::string& key : keys) {
        (void)ModelTradeControl::getControlDic(key);
        const bool off = ModelTradeControl::skipByRequest(key);
        const auto alerts = ui::Application::shared()->visibleAlerts();
        if (alerts.size() != (off ? 1u : 0u)) std::abort();  // an alert for exactly the switched-off request
        for (const auto& alert : alerts) alert->pressButton(0);
    }
}

void readUserInfo() {
    const fnd::Dictionary info = ModelUserInfo::getUserInfoDic();
    if (ModelUserInfo::userDidLogin() != (info.size() > 2)) std::abort();
    (void)ModelUserInfo::lastLoginAccount();
    (void)ModelUserInfo::userOldin();
    (void)ModelUserInfo::contacts();
    (void)ModelUserInfo::userTerminalReceipted();
    (void)ModelUserInfo::authText();
    (void)ModelUserInfo::seniorAuthText();
    (void)ModelUserInfo::authTextColor();
    (void)ModelUserInfo::seniorAuthTextColor();
    ModelUserInfo::oldUserInfo([](const fnd::Dictionary& saved) { (void)saved["userIdentify"].stringValue(); });
    for (const auto& [key, value] : info) (void)ModelUserInfo::valueOfUserInfoDicForKey(key);
}

void readLists() {
    const fnd::Value banks = GlobalInfo::getBankList();
    std::vector<std::string> bankIds = textsAt(banks, "bankId");
    bankIds.push_back("0102");
    for (const std::string& id : bankIds) (void)GlobalInfo::getBankName(id).stringValue();
    std::vector<std::string> provinces = textsAt(GlobalInfo::getProvinceList(), "provinceCode");
    provinces.push_back("110000");
    for (const std::string& code : provinces) {
        const fnd::Value cities = GlobalInfo::getCityList(code);
        (void)textsAt(cities, "cityName");
    }
    const fnd::Value help = fnd::UserDefaults::standard().objectForKey("HelpInfoList");
    if (const fnd::Dictionary* texts = help.dictionary()) {
        for (const auto& [key, text] : *texts) (void)GlobalInfo::getHelpInfo(key);
    }
    (void)GlobalInfo::getHelpInfo("Help001");
    (void)GlobalInfo::getGolbalArrayData().count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    // The preferences as their file reads: what the previous input left goes first.
    auto& defaults = fnd::UserDefaults::standard();
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
    const fnd::Value kept = fnd::PropertyList::read(fnd::ByteView(data, size));
    if (const fnd::Dictionary* entries = kept.dictionary()) {
        for (const auto& [key, value] : *entries) defaults.setObject(value, key);
    }
    readUserInfo();
    readSwitches();
    readLists();
    harness.world.runUntilIdle();
    return 0;
}
