/*
 * Fetches notices and messages from the server into a local store and counts the unread ones,
 * through one shared instance that holds the store and the pending callback. newMessage looks up
 * the last known code and sends the request with that instance as delegate; requestFinished later
 * stores the entries and runs the callback. Records and queries are tied to the phone number in
 * the session's user data.
 */
#include "protocol/accounts/ModelMessage.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Shared.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

std::string sessionPhone() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

}  // namespace

std::shared_ptr<ModelMessage> ModelMessage::shareModelMessage() { return fnd::Shared<ModelMessage>::instance(); }

DataUtil& ModelMessage::dataUtil() {
    if (!dataUtil_) {
        dataUtil_ = std::make_unique<DataUtil>(DataUtil::kModelName);
        dataUtil_->queryAllData();
    }
    return *dataUtil_;
}

void ModelMessage::newMessage(bool message, Callback requestMessage) {
    auto self = shareModelMessage();
    // One slot serves both kinds, so a second call before the reply replaces the first callback.
    self->requestMessage_ = std::move(requestMessage);
    const auto kind = message ? MessagePredicate::Kind::Personal : MessagePredicate::Kind::Notices;
    // The first hit supplies the code sent below, so this relies on the store returning the
    // highest code first; with no hit "0" is sent.
    const auto known = self->dataUtil().query(MessagePredicate{kind, sessionPhone()});
    PyConn::AsyncRequest(self, AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", "GetPublicNotice"},
                                         {"content_type", message ? "2" : "1"},
                                         {"noticeCode", known.empty() ? std::string("0") : known.front()->noticeCode}});
}

int ModelMessage::newMessageCount() {
    const std::string phone = sessionPhone();
    // Without a phone number there is no user to count for, and the store is not queried.
    if (phone.empty()) return 0;
    return int(shareModelMessage()->dataUtil().query(MessagePredicate{MessagePredicate::Kind::Unread, phone}).size());
}

void ModelMessage::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    const auto reply = PyConn::parseRequest(*request);
    if (!reply || (*reply)["application"].stringValue() != "GetPublicNotice" || (*reply)["respCode"].stringValue() != "0000") {
        return;
    }
    const std::string phone = sessionPhone();
    if (const fnd::Array* entries = (*reply)["resultBean"].array()) {
        const auto timeFormat = fnd::DateFormatter::posix("yyyyMMddHHmmss");
        for (const fnd::Value& entry : *entries) {
            auto record = dataUtil().insertNewObject();
            // A failed insert ends the loop, but the records made so far are still saved and the
            // callback still runs.
            if (!record) break;
            record->type = entry["type"].stringValue();
            record->noticeCode = entry["noticeCode"].stringValue();
            record->noticeTitle = entry["noticeTitle"].stringValue();
            record->noticeContent = entry["noticeContent"].stringValue();
            record->effectTime = timeFormat.parse(entry["effectTime"].stringValue());
            record->phone = phone;
            record->read = false;
        }
        dataUtil().saveContext();
    }
    // Emptying the slot before the call lets the callback start another newMessage without losing
    // the callback that one sets.
    if (auto callback = std::exchange(requestMessage_, nullptr)) callback();
}
