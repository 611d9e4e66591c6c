#include "features/banking/account/BoundCards.h"

#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace banking {

std::string userMobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

void requestBoundCards(VarnelViewController& screen, const char* bindType, const char* loading) {
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kCardList))) return;
    PyConn::AsyncRequest(screen.shared_from_this(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", kCardList},
                                         {"mobileNo", userMobileNo()},
                                         {"bindType", bindType},
                                         {"cardIdx", "0"},
                                         {"cardNum", "10"},
                                         {"obj_loading", loading}});
}

std::vector<ModelBankCard> boundCardsOf(const fnd::Value& reply, fnd::Array* entries) {
    std::vector<ModelBankCard> cards;
    if (const fnd::Array* list = reply["resultBean"].array()) {
        for (const fnd::Value& entry : *list) {
            if (!entry.isDictionary()) continue;
            cards.push_back(ModelBankCard::cardWithDictionary(entry));
            if (entries) entries->push_back(entry);
        }
    }
    return cards;
}

bool requestUnbind(VarnelViewController& screen, const ModelBankCard& card) {
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kCardUnbind))) return false;
    PyConn::AsyncRequest(screen.shared_from_this(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", kCardUnbind},
                                         {"mobileNo", userMobileNo()},
                                         {"cardIdx", card.cardIdx.value_or("")},
                                         {"obj_loading", "提交请求中"}});
    return true;
}

const std::vector<kit::ReplyCheck>& listAndUnbindChecks() {
    static const std::vector<kit::ReplyCheck> checks{kit::ReplyCheck(kCardList), kit::ReplyCheck(kCardUnbind)};
    return checks;
}

}  // namespace banking
