/*
 * Builds stored-value cards from the card-list text or from a balance reply; the two roads fill
 * different fields.
 */
#include "protocol/ModelCard.h"

#include <algorithm>
#include <limits>

#include "common/Money.h"
#include "platform/foundation/Text.h"
#include "protocol/RecordText.h"

std::optional<ModelCard> ModelCard::cardWithString(std::string_view entry) {
    std::vector<std::string> fields = fnd::text::split(entry, ",");
    // The text "1,02,,99" gives a card with an empty alias, while "1,02,99" gives none.
    if (fields.size() != 4) return std::nullopt;
    ModelCard card;
    card.cardIdx = std::move(fields[0]);
    card.cardType = std::move(fields[1]);
    card.cardAlias = std::move(fields[2]);
    card.cardTag = std::move(fields[3]);
    return card;
}

std::vector<ModelCard> ModelCard::cardsWithList(std::string_view list) {
    std::vector<ModelCard> cards;
    for (const std::string& record : fnd::text::split(list, "|")) {
        // A malformed record costs only itself, so the result can be shorter than the list.
        if (auto card = cardWithString(record)) cards.push_back(std::move(*card));
    }
    return cards;
}

ModelCard ModelCard::cardWithDictionary(const fnd::Value& dictionary) {
    ModelCard card;
    card.cardIdx = recordText(dictionary["cardIdx"]);
    card.cardNo = recordText(dictionary["cardNo"]);
    card.cardAlias = recordText(dictionary["cardAlias"]);
    const fnd::Value& balance = dictionary["balance"];
    // Without a balance the default 0 stands; one that cannot be read as whole fen replaces it
    // with an unset value, so callers can tell the two apart.
    if (!balance.isNilOrNull()) card.balance = Money::fenOf(balance, true);
    return card;
}
