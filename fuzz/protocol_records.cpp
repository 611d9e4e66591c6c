// JSON of any shape through the news-service reply handling (adverts, agent information) and the card
// record constructors: wrong types, nulls, deep nesting, huge numbers.
#include <cstddef>
#include <cstdint>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelAD.h"
#include "protocol/ModelAgent.h"
#include "protocol/ModelBankCard.h"
#include "protocol/ModelCard.h"
#include "protocol/ModelMallProduct.h"
#include "protocol/ModelTransaction.h"

namespace {
// A sandbox of its own and a bank list in memory, so that bank cards without a name look one up.
bool setUp() {
    fuzz_sandbox::useOwnSandbox("protocol_records_fuzz");
    fnd::UserDefaults::standard().registerDefaults(
        {{"BankList", fnd::Array{fnd::Value{{"bankId", "0102"}, {"bankName", "中国工商银行"}}}}});
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    auto json = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    if (auto adverts = ModelAD::adsOfReply(*json)) (void)adverts->size();
    if (auto info = ModelAgent::agentInfoOfReply(*json)) (void)info->count();
    // A record may arrive as the reply itself or as an entry of one of its lists.
    auto records = [](const fnd::Value& record) {
        (void)ModelCard::cardWithDictionary(record).balance;
        (void)ModelBankCard::cardWithDictionary(record).cardTag;
        (void)ModelTransaction::transactionWithString(record).money;
        (void)ModelMallProduct(record).sellPrice;
        (void)ModelCard::cardWithString(record["cardList"].stringValue());
        (void)ModelCard::cardsWithList(record["cardList"].stringValue()).size();
    };
    records(*json);
    if (const fnd::Array* list = (*json)["resultBean"].array()) {
        for (const fnd::Value& entry : *list) records(entry);
    }
    return 0;
}
