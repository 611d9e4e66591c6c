/*
 * Builds the requests that list and unbind a user's bound cards, and turns a list reply into card
 * models. Both requests carry the mobile number, read from the user info on each call, and
 * unbinding relies on the cardIdx held by the card passed in.
 */
#include "features/banking/account/BoundCards.h"

#include "protocol/ModelUserInfo.h"

namespace banking {

std::string userMobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

road::Request boundCardsRequest(const char* bindType, const char* loading) {
    return road::Request(kCardList, {{"mobileNo", userMobileNo()},
                                     {"bindType", bindType},
                                     {"cardIdx", "0"},
                                     {"cardNum", "10"},
                                     {"obj_loading", loading}})
        .replacing();
}

std::vector<ModelBankCard> boundCardsOf(const fnd::Value& reply, fnd::Array* entries) {
    std::vector<ModelBankCard> cards;
    if (const fnd::Array* list = reply["resultBean"].array()) {
        for (const fnd::Value& entry : *list) {
            // Skipped entries go into neither list, so if the caller's array starts empty, one
            // index finds both a card and its record.
            if (!entry.isDictionary()) continue;
            cards.push_back(ModelBankCard::cardWithDictionary(entry));
            if (entries) entries->push_back(entry);
        }
    }
    return cards;
}

road::Request unbindRequest(const ModelBankCard& card) {
    return road::Request(kCardUnbind, {{"mobileNo", userMobileNo()},
                                       {"cardIdx", card.cardIdx.value_or("")},
                                       {"obj_loading", "提交请求中"}});
}

}  // namespace banking
