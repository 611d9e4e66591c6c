/*
 * Builds a trade record by taking the second "|" piece of seven dictionary values and keeping the
 * whole dictionary beside them.
 */
#include "protocol/ModelTransaction.h"

#include "platform/foundation/Text.h"
#include "protocol/RecordText.h"

ModelTransaction ModelTransaction::transactionWithString(const fnd::Value& dictionary) {
    ModelTransaction t;
    auto piece = [&](std::string_view key) { return splitString(dictionary[key]); };
    t.totalMoney = piece("amount");
    t.money = piece("bizAmount");
    t.handlerFee = piece("fee");
    t.date = piece("localDate");
    t.apply = piece("transName");
    t.account = piece("status");
    t.transNo = piece("payType");
    t.data = dictionary;
    return t;
}

std::string ModelTransaction::splitString(const fnd::Value& value) {
    // "a|b|c" gives "b" and "a|" should give an empty piece; "a" alone has no index 1, hence the
    // size check.
    const std::vector<std::string> pieces = fnd::text::split(recordText(value).value_or(""), "|");
    return pieces.size() > 1 ? pieces[1] : std::string();
}
