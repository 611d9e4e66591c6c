/*
 * Builds bank-card records from a dictionary of the card list or from one comma-separated text.
 * The dictionary road also fills in a missing bank name and derives the display tag; the text road
 * takes its tag as given and leaves the remaining fields at their defaults.
 */
#include "protocol/ModelBankCard.h"

#include "platform/foundation/Text.h"
#include "protocol/GlobalInfo.h"
#include "protocol/RecordText.h"

ModelBankCard ModelBankCard::cardWithDictionary(const fnd::Value& dictionary) {
    auto text = [&](std::string_view key) { return recordText(dictionary[key]); };
    ModelBankCard card;
    card.cardIdx = text("cardIdx");
    card.cardUserName = text("name");
    card.cardProv = text("bankProvince");
    card.cardProvId = text("bankProvinceId");
    card.cardCity = text("bankCity");
    card.bankCityId = text("bankCityId");
    card.branchBankId = text("branchBankId");
    card.bankId = text("bankId");
    card.cardBankName = text("bankName");
    // An unset name and an empty one are treated alike. The bank id must have been read by now,
    // since it is the key of the lookup.
    if (card.cardBankName.value_or("").empty()) {
        card.cardBankName = recordText(GlobalInfo::getBankName(card.bankId.value_or("")));
    }
    card.cardBranchName = text("branchBankName");
    card.cardCardNo = text("accountNo");
    card.remark = text("remark");
    card.isDefault = text("isDefault");
    card.isUse = text("isUse");

    const std::string accountNo = card.cardCardNo.value_or("");
    const size_t length = fnd::text::utf16Length(accountNo);
    // A remark wins. With ten characters the tag starts at index 6; with four or fewer the tag
    // stays the unset or empty remark, and length - 4 cannot wrap below zero.
    if (!card.remark.value_or("").empty() || length < 5) {
        card.cardTag = card.remark;
    } else {
        card.cardTag = fnd::text::substringFrom(accountNo, length - 4);
    }
    return card;
}

std::optional<ModelBankCard> ModelBankCard::cardWithString(std::string_view text) {
    std::vector<std::string> fields = fnd::text::split(text, ",");
    // Also keeps the loop below inside the eight targets. A comma within a name makes nine fields
    // and refuses the text.
    if (fields.size() != 8) return std::nullopt;
    ModelBankCard card;
    std::optional<std::string>* targets[] = {&card.cardIdx,      &card.cardUserName,   &card.cardProv,
                                             &card.cardCity,     &card.cardBankName,   &card.cardBranchName,
                                             &card.cardCardNo,   &card.cardTag};
    for (size_t i = 0; i < fields.size(); ++i) *targets[i] = std::move(fields[i]);
    return card;
}
