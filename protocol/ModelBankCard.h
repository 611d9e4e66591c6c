#pragma once
// A bank card bound to the user's account (settlement, payee or credit card), built from one entry of the
// bank-card list or filled field by field. A text that nothing filled stays unset.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ModelBankCard {
public:
    // Reads the list entry's keys; a missing bank name is looked up by "bankId" in the bank list, and the
    // tag is the remark, else the last four characters of an account number of five or more.
    static ModelBankCard cardWithDictionary(const fnd::Value& dictionary);
    // Eight comma-separated fields, cardIdx to cardTag in the order of the fields below; nothing otherwise.
    static std::optional<ModelBankCard> cardWithString(std::string_view text);

    std::optional<std::string> cardIdx;
    std::optional<std::string> cardUserName;
    std::optional<std::string> cardProv;
    std::optional<std::string> cardCity;
    std::optional<std::string> cardBankName;
    std::optional<std::string> cardBranchName;
    std::optional<std::string> cardCardNo;
    std::optional<std::string> cardTag;
    std::optional<std::string> cardProvId;
    std::optional<std::string> bankCityId;
    std::optional<std::string> bankId;
    std::optional<std::string> branchBankId;
    std::optional<std::string> remark;
    std::optional<std::string> repaymentDate = std::string();  // credit-card repayment date
    std::optional<std::string> isDefault;                      // "1": the default card of its list
    std::optional<std::string> isUse;  // "0" under review, "2" not usable, anything else usable
};
