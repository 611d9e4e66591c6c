#pragma once
// A trade record built from a dictionary whose values are "|"-separated texts (the second piece is kept).
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ModelTransaction {
public:
    static ModelTransaction transactionWithString(const fnd::Value& dictionary);
    // The text between the first and the second "|"; empty when the value has no "|" or is no text.
    static std::string splitString(const fnd::Value& value);

    std::optional<std::string> money;
    std::optional<std::string> date;
    std::optional<std::string> transNo;
    std::optional<std::string> account;
    std::optional<std::string> apply;
    std::optional<std::string> orderNo;
    std::optional<std::string> handlerFee;
    std::optional<std::string> totalMoney;
    fnd::Value data;  // the dictionary it was built from
};
