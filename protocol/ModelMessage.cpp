/*
 * Fetches notices and personal messages, stores them per user and hands lists back to the screens.
 * newMessage shows the stored list, parks the callback in newMessage_ and sends the request; the
 * reply passes through requestFinished and handleReply to saveMsgList, which stores the rows and
 * calls the parked callback once. The highest code stored for each user and kind goes out with the
 * next request. There is one parked callback for both kinds, so a later newMessage replaces an
 * earlier one.
 */
#include "protocol/ModelMessage.h"

#include <mutex>

#include "common/MsgHelp.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

constexpr const char* kApplication = "GetPublicNotice";

// Both the stored records and the highest-code keys are told apart by this number, so each user
// has a separate list and starting code.
std::string sessionPhone() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

std::string MessageMaxCodeKey(bool messages) {
    return sessionPhone() + "_" + (messages ? "maxMessage" : "maxNotice");
}

// The highest-code keys are read and written under one lock.
fnd::Mutex& maxCodeLock() {
    static fnd::Mutex lock;
    return lock;
}

// A value that holds no text reads as empty, so a missing code fails the comparison with "0000".
std::string textOf(const fnd::Value& value) {
    const std::string* text = value.text();
    return text ? *text : std::string();
}

}  // namespace

ModelMessage::ModelMessage() : dataUtil_(std::make_unique<DataUtil>(DataUtil::kModelName)) { dataUtil_->queryAllData(); }

std::shared_ptr<ModelMessage> ModelMessage::shareModelMessage() { return fnd::Shared<ModelMessage>::instance(); }

void ModelMessage::newMessage(bool messages, Callback requestMessage) {
    auto self = shareModelMessage();
    // Uses the callback before the next line moves it away.
    oldMessage(messages, requestMessage);
    // Parked before the request goes out, so that the reply finds it.
    self->newMessage_ = std::move(requestMessage);
    self->requestMessage(messages);
}

void ModelMessage::oldMessage(bool messages, const Callback& requestMessage) {
    if (requestMessage) requestMessage(shareModelMessage()->getMessageList(messages));
}

void ModelMessage::requestMessage(bool messages) {
    // When the business is switched off nothing is sent, and the callback stays parked until rows
    // are next stored.
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kApplication))) return;
    PyConn::AsyncRequest(sharedSelf<ModelMessage>(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", kApplication},
                                         {"content_type", messages ? "2" : "1"},
                                         {"noticeCode", getMessageMaxCode(messages)},
                                         {"obj_loading", "正在查询,请稍候..."}});
}

void ModelMessage::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    // Comes first because handleReply may put up a message of its own.
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    handleReply(PyConn::parseRequest(*request));
}

void ModelMessage::handleReply(const std::optional<fnd::Dictionary>& reply) {
    if (!reply || textOf((*reply)["application"]) != kApplication) return;
    // The outer code reports the request itself, and its failure is shown to the user. The inner
    // resultCode below is checked silently.
    if (textOf((*reply)["respCode"]) != "0000") {
        MsgHelp::defaultMsgHelp()->showHUDmessage(textOf((*reply)["respDesc"]));
        return;
    }
    if (textOf((*reply)["result"]["resultCode"]) != "0000") return;
    if (const fnd::Array* rows = (*reply)["resultBean"].array()) saveMsgList(fnd::Array(*rows));
}

void ModelMessage::saveMsgList(const fnd::Array& rows) {
    // An empty reply changes nothing: the highest code stays and the callback remains parked. The
    // check also makes front() below valid.
    if (rows.empty()) return;
    // The same "2" that requestMessage sends as content_type for messages; another type counts as
    // a notice.
    const bool messages = textOf(rows.front()["type"]) == "2";
    // The code is stored without comparing it with the other rows, so this relies on the server
    // sending the highest one first. A first row without a code leaves the stored one.
    if (const std::string* code = rows.front()["noticeCode"].text()) setMessageMaxCode(*code, messages);
    // Read once, so that the whole batch belongs to one user.
    const std::string phone = sessionPhone();
    const auto timeFormat = fnd::DateFormatter::posix("yyyyMMddHHmmss");
    for (const fnd::Value& row : rows) {
        auto record = dataUtil_->insertNewObject();
        if (!record) break;
        record->noticeTitle = textOf(row["noticeTitle"]);
        record->noticeContent = textOf(row["noticeContent"]);
        record->type = textOf(row["type"]);
        record->noticeCode = textOf(row["noticeCode"]);
        record->read = false;
        record->phone = phone;
        // Expects fourteen digits, year to second; a row without the text leaves the record's time
        // as it was created.
        if (const std::string* time = row["effectTime"].text()) record->effectTime = timeFormat.parse(*time);
    }
    // Saved before the callback runs, so the list it receives is already in the store.
    saveMsg();
    if (newMessage_) {
        // Cleared before the call, so that a callback that starts a new fetch keeps its own.
        Callback pending = std::exchange(newMessage_, nullptr);
        oldMessage(messages, pending);
    }
}

ModelMessage::Records ModelMessage::getMessageList(bool messages) {
    return dataUtil_->query(MessagePredicate{messages ? MessagePredicate::Kind::Personal : MessagePredicate::Kind::Notices,
                                             sessionPhone()});
}

ModelMessage::Records ModelMessage::getAllNewMessageList() {
    return dataUtil_->query(MessagePredicate{MessagePredicate::Kind::Unread, sessionPhone()});
}

std::string ModelMessage::getNewMessage() {
    auto self = shareModelMessage();
    Records list = self->getMessageList(true);
    // Notices are looked at only when the user has no personal message, whether or not that
    // message was read.
    if (list.empty()) list = self->getMessageList(false);
    return list.empty() ? std::string() : list.front()->noticeContent;
}

void ModelMessage::deleteObject(const std::shared_ptr<MessageList>& record) {
    if (!record) return;
    dataUtil_->deleteNSManagedObject(record);
    saveMsg();
}

void ModelMessage::saveMsg() {
    // The check spares a write when nothing changed.
    if (dataUtil_->hasChanges()) dataUtil_->saveContext();
}

void ModelMessage::setMessageMaxCode(const std::string& code, bool messages) {
    std::lock_guard lock(maxCodeLock());
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(code), MessageMaxCodeKey(messages));
    defaults.synchronize();
}

std::string ModelMessage::getMessageMaxCode(bool messages) {
    std::lock_guard lock(maxCodeLock());
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(MessageMaxCodeKey(messages));
    const std::string* code = stored.text();
    return code ? *code : std::string(kNoCode);
}
