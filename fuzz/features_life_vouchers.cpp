// Arbitrary texts through the readers of the voucher and shopping-card records: Base64 passwords, days and
// times, the count bounds in "amounts", the price in "agentprice", and the JSON text in "data" whose
// products and orders the screens read field by field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "features/life/ShoppingCard/ShoppingCardRules.h"
#include "features/life/TicketBuyViewController/VoucherText.h"
#include "platform/foundation/Json.h"

namespace {

void readRecord(const fnd::Value& record) {
    (void)voucher::password(record["cardPass"].stringValue());
    (void)voucher::dayText(record["ysdate"].stringValue());
    (void)voucher::timeText(record["ystime"].stringValue());
    const std::string amounts = record["amounts"].stringValue();
    const std::string count = record["cardno"].stringValue();
    (void)shoppingcard::countRefusal(count, amounts, record["innum"].stringValue());
    (void)shoppingcard::orderFen(record["agentprice"].stringValue(), shoppingcard::integerValue(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input's lines as the fields of one record.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\n', start), input.size());
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    while (lines.size() < 5) lines.emplace_back();
    (void)voucher::password(lines[0]);
    (void)voucher::dayText(lines[1]);
    (void)voucher::timeText(lines[2]);
    const auto bounds = shoppingcard::countBounds(lines[3]);
    (void)shoppingcard::countRefusal(lines[4], lines[3], lines[0]);
    (void)shoppingcard::orderFen(lines[4], bounds.maximum);
    (void)shoppingcard::orderFen(lines[4], bounds.minimum);

    // The whole input as the JSON text of "data".
    if (const auto json = fnd::Json::read(input)) {
        for (const char* list : {"records", "ret_cardinfos"}) {
            if (const fnd::Array* rows = (*json)[list].array()) {
                for (const fnd::Value& row : *rows) readRecord(row);
            }
        }
    }
    return 0;
}
