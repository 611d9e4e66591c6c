#pragma once
// A prepaid or stored-value card of the user's card manager, built from one entry of the card-list text or
// from a balance reply. A text that no constructor filled stays unset.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

class ModelCard {
public:
    // "cardIdx,cardType,cardAlias,cardTag"; nothing unless there are exactly four fields (empty ones count).
    static std::optional<ModelCard> cardWithString(std::string_view entry);
    // The cards of a card-list text, records separated by "|", in order; a record that is not a card is skipped.
    static std::vector<ModelCard> cardsWithList(std::string_view list);
    // "cardIdx", "cardNo", "cardAlias" and "balance" in fen, read exactly (0 without one; nothing for a
    // balance that is no whole number of fen).
    static ModelCard cardWithDictionary(const fnd::Value& dictionary);

    // Every type but "99" may be combined.
    bool isCombinableType() const { return cardType != "99"; }
    // Every type but "05" earns rewards.
    bool isRewardType() const { return cardType != "05"; }

    std::optional<std::string> cardIdx;
    std::optional<std::string> cardType;
    std::optional<std::string> cardAlias;
    std::optional<std::string> cardTag;
    std::optional<std::string> cardNo;
    std::optional<int64_t> balance = 0;
    std::optional<std::string> iconimg;
};
