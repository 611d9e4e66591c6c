// The simulator's answers for the banking screens: the fixtures of fixtures/banking.json, the branches of a
// bank in a city ("GetBankBranch", 20 from the asked offset, filtered by the condition, from the file's
// "branches") and the balance of a card read by the reader ("BankCardBalance", the file's "cardBalance").
#include <memory>

#include "platform/foundation/Json.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

constexpr size_t kBranchPage = 20;

fnd::Value readBankingFixtures() { return fixtureJson(fixtureDirectory() + "/banking.json").value_or(fnd::Value()); }

std::string field(const BackendRequest& request, std::string_view key) { return request.field(key).value_or(""); }

// The branches of the bank ("bankId", the head office) in the city whose name holds the condition, 20 from the
// offset; "summary"."isLast" "1" on the page that holds the last of them.
BackendReply getBankBranch(const fnd::Array& branches, const BackendRequest& request) {
    constexpr const char* kName = "GetBankBranch";
    const std::string offsetText = field(request, "offset");
    size_t offset = 0;
    for (char c : offsetText) {
        if (c < '0' || c > '9' || offset > 1000000) return BackendReply::failure(kName, "9001", "查询参数有误");
        offset = offset * 10 + size_t(c - '0');
    }
    const std::string bankId = field(request, "bankId");
    const std::string cityId = field(request, "bankCityId");
    const std::string condition = field(request, "condition");
    fnd::Array matching;
    for (const fnd::Value& branch : branches) {
        if (branch["bankId"].stringValue() != bankId || branch["bankCityId"].stringValue() != cityId) continue;
        const std::string name = branch["branchBankName"].stringValue();
        if (!condition.empty() && name.find(condition) == std::string::npos) continue;
        matching.push_back(fnd::Value(fnd::Dictionary{{"bankId", branch["branchBankId"]}, {"bankName", name}}));
    }
    fnd::Array page;
    for (size_t i = offset; i < matching.size() && page.size() < kBranchPage; ++i) page.push_back(matching[i]);
    const bool last = offset + kBranchPage >= matching.size();
    BackendReply reply = BackendReply::success(kName);
    reply.jsonData(fnd::Value(fnd::Dictionary{{"resultBean", fnd::Value(page)},
                                              {"summary", fnd::Value(fnd::Dictionary{{"isLast", last ? "1" : "0"}})}}));
    return reply;
}

// "BankCardBalance": the PIN must have arrived as a PIN block (led by the order id) with the card data; the
// PIN, typed on the phone or on the reader's pad, must be the presented card's.
BackendReply bankCardBalance(const std::string& balance, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "BankCardBalance";
    if (!request.arrivedEncrypted("cardPassword")) return BackendReply::failure(kName, "0050", "密码数据有误");
    const std::string cardInfo = field(request, "cardInfo");
    if (cardInfo.empty()) return BackendReply::failure(kName, "0051", "卡数据有误");
    switch (backend.checkCardPin(request)) {
        case BackendSimulator::CardPinVerdict::Accepted: break;
        case BackendSimulator::CardPinVerdict::Wrong: return BackendReply::failure(kName, kRespWrongCardPin, kDescWrongCardPin);
        case BackendSimulator::CardPinVerdict::Blocked:
            return BackendReply::failure(kName, kRespPinTriesExceeded, kDescPinTriesExceeded);
    }
    BackendReply reply = BackendReply::success(kName, "查询成功");
    reply.field("balance", balance);
    return reply;
}

}  // namespace

void installBankingHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/banking.json");
    installBankingTransferHandlers(simulator);
    const fnd::Value fixtures = readBankingFixtures();
    auto branches = std::make_shared<fnd::Array>();
    if (const fnd::Array* list = fixtures["branches"].array()) *branches = *list;
    simulator.setHandler("GetBankBranch", [branches](const BackendRequest& request, BackendSimulator&) {
        return getBankBranch(*branches, request);
    });
    const std::string balance = fixtures["cardBalance"].isText() ? fixtures["cardBalance"].stringValue() : "0";
    simulator.setHandler("BankCardBalance", [balance](const BackendRequest& request, BackendSimulator& backend) {
        return bankCardBalance(balance, request, backend);
    });
    installBankingCreditHandlers(simulator);
    installBankingWithdrawHandlers(simulator);
    installBankingPrepaidHandlers(simulator);
}

}  // namespace sim
