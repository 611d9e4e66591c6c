// Arbitrary passenger records (the JSON of one "GetHistoryLinkManInfo" reply) through what the order road
// makes of them: the masked ID number of a row, the name rule, and the joined passenger and contact texts,
// whose field counts must hold whatever the records say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "features/travel/train/TrainOrderRules.h"
#include "platform/foundation/Json.h"

namespace {

size_t count(std::string_view text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    const fnd::Array* records = (*reply)["resultBean"].array();
    if (!records) return 0;
    const fnd::Value seat = records->empty() ? fnd::Value() : (*records)[0]["SEAT"];
    for (const fnd::Value& record : *records) {
        const std::string pid = train::recordText(record, "PID");
        const std::string masked = train::maskedPid(pid);
        // The mask keeps the text's characters apart from the eight it replaces, never cutting one.
        const size_t chars = train::characterCount(pid);
        if (train::characterCount(masked) != chars) std::abort();
        if (chars <= 14 && masked != pid) std::abort();
        (void)train::refusedName(train::recordText(record, "CNAME"));
        const FieldJoin::Joined contact = train::contactInfoText(train::recordText(record, "CNAME"), train::recordText(record, "MOBILENO"));
        if (contact.text && (count(*contact.text, '|') != 1 || count(*contact.text, '^') != 0)) std::abort();
    }
    const FieldJoin::Joined joined = train::passengerInfoText(*records, seat, train::recordText((*reply)["resultBean"], "insureCost"));
    if (joined.text && !records->empty()) {
        // Ten fields a passenger, one entry a passenger.
        if (count(*joined.text, '^') != records->size() - 1) std::abort();
        if (count(*joined.text, '|') != 9 * records->size()) std::abort();
    }
    return 0;
}
