// What the logged-in user's information asks of the back end: the user's information, the balance and whether the
// terminal has collected a payment, each sent by the request client with the user model as its delegate.
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

// The request's fields; without a logged-in mobile number only the request name is sent.
fnd::Dictionary sessionRequest(const char* name, std::initializer_list<fnd::Dictionary::Entry> more) {
    fnd::Dictionary params{{"application", name}};
    const fnd::Value mobile = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (mobile.isNilOrNull()) return params;
    params.set("mobileNo", mobile);
    for (const auto& [key, value] : more) params.set(key, value);
    return params;
}

void post(const fnd::Dictionary& params, int tag = 0) {
    auto request = PyConn::AsyncRequest(ModelUserInfo::shareModelUserInfo(), AppDelegateServices::apiURLString(), params);
    if (request && tag) request->setTag(tag);
}

}  // namespace

void ModelUserInfo::newUserInfo(UserInfoCompletion completion) {
    auto self = shareModelUserInfo();
    self->newUserInfo_ = std::move(completion);
    oldUserInfo(self->newUserInfo_);
    post(sessionRequest("UserInfoQuery", {{"obj_loading", "查询中,请稍等..."}}), 101);
}

void ModelUserInfo::newAccountMoney(AccountMoneyCompletion completion) {
    auto self = shareModelUserInfo();
    self->newAccountMoney_ = std::move(completion);
    if (self->newAccountMoney_) self->newAccountMoney_(self->totleAmount_, self->availableAmount_);
    post(sessionRequest("DravikAcctEnquiry", {{"acctType", "00"}, {"obj_loading", "查询中,请稍等"}}));
}

void ModelUserInfo::getTerminalReceipted() { post(sessionRequest("GetTerminalReceipted", {})); }

void ModelUserInfo::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    const auto reply = PyConn::parseRequest(*request);
    if (!reply) return;
    const fnd::Dictionary& r = *reply;
    const std::string name = r["application"].stringValue();
    const std::string respCode = r["respCode"].stringValue();
    if (name == "UserInfoQuery") {
        if (respCode == "0000" && r["result"]["resultCode"].stringValue() == "0000") {
            if (const fnd::Dictionary* bean = r["resultBean"].dictionary()) mergeUserInfo(*bean);
            oldUserInfo(newUserInfo_);
        } else if (respCode == "0000") {
            MsgHelp::defaultMsgHelp()->showHUDmessage(r["result"]["message"].stringValue());
        } else {
            MsgHelp::defaultMsgHelp()->showHUDmessage(r["respDesc"].stringValue());
        }
    } else if (name == "DravikAcctEnquiry") {
        if (respCode == "0000") {
            // Exactly, never a wrapped or leading-number reading: the available amount decides whether the
            // balance can pay. An amount that is no whole fen counts as nothing.
            totleAmount_ = Money::fenOf(r["availableAmt"]).value_or(0);
            availableAmount_ = Money::fenOf(r["cashAvailableAmt"]).value_or(0);
            if (newAccountMoney_) newAccountMoney_(totleAmount_, availableAmount_);
        } else {
            if (newAccountMoney_) newAccountMoney_(0, 0);
            MsgHelp::defaultMsgHelp()->showHUDmessage(r["respDesc"].stringValue());
        }
    } else if (name == "GetTerminalReceipted") {
        setUserTerminalReceipted(r["resultCode"].stringValue() == "0000");
    }
}
