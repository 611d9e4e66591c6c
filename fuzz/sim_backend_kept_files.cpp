// Arbitrary bytes as one of the simulator's kept files besides its orders, chosen by the first byte: the ports of
// its last embedded run ("ports.json"), the accounts' money ("accounts.json") or the payments it took
// ("trades.json"). A port is read only within 1 to 65535; kept money is read whole or not at all: every account
// the file names comes back with its balance and points, every record is listed, and a file that does not read is
// set aside unchanged, never written over and never read as no money: no account's money moves then.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"

namespace {

namespace fs = std::filesystem;
using fuzz_sandbox::fileContent;


bool whole(const fnd::Value& v) { return v.integer().has_value(); }

// The list under the key when the text is an object holding one whose every entry passes; else nothing.
template <class Check>
const fnd::Value* keptList(const std::optional<fnd::Value>& kept, const char* key, Check entryReads) {
    if (!kept || !kept->isDictionary() || !(*kept)[key].isArray()) return nullptr;
    const fnd::Value& list = (*kept)[key];
    for (size_t i = 0; i < list.count(); ++i)
        if (!entryReads(list[i])) return nullptr;
    return &list;
}

void checkPorts(const fs::path& directory, const std::optional<fnd::Value>& kept) {
    const auto ports = sim::keptPorts(directory.string());
    auto port = [&](const char* key) -> std::optional<int64_t> {
        if (!kept || !kept->isDictionary()) return std::nullopt;
        const auto n = (*kept)[key].integer();
        return n && *n >= 1 && *n <= 65535 ? n : std::nullopt;
    };
    const auto api = port("apiPort"), news = port("newsPort");
    if (ports.has_value() != (api && news)) std::abort();
    if (ports && (ports->first != *api || ports->second != *news)) std::abort();
}

void checkAccounts(const fs::path& directory, const std::string& input, const std::optional<fnd::Value>& kept) {
    const auto inRange = [](const fnd::Value& v) {
        return whole(v) && *v.integer() >= 0 && *v.integer() <= sim::kMostKeptMoney;
    };
    const fnd::Value* list = keptList(kept, "accounts", [&inRange](const fnd::Value& a) {
        return a.isDictionary() && a["mobileNo"].isText() && !a["mobileNo"].stringValue().empty() &&
               inRange(a["balance"]) && inRange(a["points"]);
    });
    // The PIN tries beside them, where there: each a card's keyed digest and a count up to the block. Tries kept by
    // a digest under no key ("pinTries") are dropped whatever they hold.
    const auto triesEntryReads = [](const fnd::Value& t) {
        return t.isDictionary() && t["cardMac"].isText() && !t["cardMac"].stringValue().empty() && whole(t["wrong"]) &&
               *t["wrong"].integer() >= 0 && *t["wrong"].integer() <= sim::kPinTriesAllowed;
    };
    const bool triesRead =
        (list && (*kept)["cardPinTries"].isNil()) || keptList(kept, "cardPinTries", triesEntryReads);
    if (!triesRead) list = nullptr;
    std::map<std::string, std::pair<int64_t, int64_t>> money;  // the last entry of a number holds
    for (size_t i = 0; list && i < list->count(); ++i) {
        const fnd::Value& a = (*list)[i];
        money[a["mobileNo"].stringValue()] = {*a["balance"].integer(), *a["points"].integer()};
    }
    sim::BackendConfig config;
    config.orderDirectory = directory.string();
    sim::BackendSimulator backend(config);
    if (!list && fileContent(directory / "accounts.json.unreadable") != input) std::abort();
    // Money that did not read is no money until the file is mended.
    if (backend.moneyReads("13800138000") != (list != nullptr)) std::abort();
    for (const auto& [mobileNo, want] : money) {
        sim::SimulatedUser user;
        user.mobileNo = mobileNo;
        user.balance = 100000;
        backend.addUser(user);
        const auto back = backend.user(mobileNo);
        if (!back || back->balance != want.first || back->points != want.second) std::abort();
        (void)backend.debit(mobileNo, 1);
    }
}

void checkTrades(const fs::path& directory, const std::string& input, const std::optional<fnd::Value>& kept) {
    const fnd::Value* list = keptList(kept, "trades", [](const fnd::Value& t) {
        if (!t.isDictionary() || !whole(t["amount"]) || (!t["balance"].isNil() && !whole(t["balance"]))) return false;
        for (const char* key : {"requestName", "mobileNo", "orderId", "merchantId", "respCode", "respDesc", "cardNo",
                                "date", "time"})
            if (!t[key].isText()) return false;
        return true;
    });
    sim::BackendConfig config;
    config.orderDirectory = directory.string();
    sim::BackendSimulator backend(config);
    if (!list && fileContent(directory / "trades.json.unreadable") != input) std::abort();
    const auto trades = backend.trades();
    if (trades.size() != (list ? list->count() : 0)) std::abort();
    for (size_t i = 0; i < trades.size(); ++i) {
        if (trades[i].amount != *(*list)[i]["amount"].integer()) std::abort();
        if (trades[i].mobileNo != (*list)[i]["mobileNo"].stringValue()) std::abort();
    }
}

}  // namespace

// Every input of the money files starts a simulator, which reads its handler tables and fixtures anew.
extern "C" long posFuzzReplayRuns() { return 150; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path directory = fuzz_sandbox::quietFolder("sim_backend_kept_files_fuzz", "backend");
    if (size == 0) return 0;
    const char* names[] = {"ports.json", "accounts.json", "trades.json"};
    const uint8_t which = data[0] % 3;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz_sandbox::writeAlone(directory, names[which], input);
    const auto kept = fnd::Json::read(input);
    switch (which) {
        case 0: checkPorts(directory, kept); break;
        case 1: checkAccounts(directory, input, kept); break;
        default: checkTrades(directory, input, kept); break;
    }
    return 0;
}
